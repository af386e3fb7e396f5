#!/usr/bin/env bash
# Rebuilds resources/splash.png and resources/icon.ico from tools/shell_resources.
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -fPIC -O1 tools/shell_resources/make_shell_resources.cpp -o "$work/make_shell_resources" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make_shell_resources" resources
