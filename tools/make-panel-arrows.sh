#!/usr/bin/env bash
# Rebuilds resources/arrows/{dark,light}/*.png from tools/panel_arrows.
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -fPIC -O1 tools/panel_arrows/make_panel_arrows.cpp -o "$work/make_panel_arrows" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make_panel_arrows" resources
