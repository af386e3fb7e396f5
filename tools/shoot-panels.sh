#!/usr/bin/env bash
# Grabs the step spin boxes, spin and combo boxes and the adjustment dock in both themes under a
# virtual X server, and writes the PNGs to the folder given (default /tmp/shots).
# BUILD_DIR names the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

out_dir=${1:-/tmp/shots}
build_dir=${BUILD_DIR:-build}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target quorvin_tests_panels
mkdir -p "$out_dir"
binary=$(find "$build_dir" -type f -name quorvin_tests_panels -perm -u+x | head -n 1)
QT_QPA_PLATFORM=xcb QUORVIN_TESTING=true QUORVIN_SCREENSHOT_DIR="$out_dir" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$binary" test_panel_look
ls -1 "$out_dir"/*.png
