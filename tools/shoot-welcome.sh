#!/usr/bin/env bash
# The welcome screen as a new user meets it, under a virtual X server: fresh per-user folders,
# three recent projects written by the project writer, the program started and its annotation
# tab grabbed in both themes; then the Gestion dock ("Navigateur" zoomed in, "Calques") over a
# project of three layers. PNGs go to the folder given (default /tmp/shots).
# BUILD_DIR names the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

out_dir=$(realpath -m "${1:-/tmp/shots}")
build_dir=${BUILD_DIR:-build}
cmake --build "$build_dir" --target quorvin quorvin_tests_shell
mkdir -p "$out_dir"
find_binary() { find "$build_dir" -type f -name "$1" -perm -u+x | head -n 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home APPDATA=$root/appdata QUORVIN_TESTING=true
mkdir -p "$HOME" "$APPDATA" "$root/projects"
QT_QPA_PLATFORM=offscreen QUORVIN_SAMPLE_PROJECTS_DIR="$root/projects" \
    "$(find_binary quorvin_tests_shell)" test_welcome_screen writes_projects_for_a_look
settings=$(find "$root" -name settings.json | head -n 1)

for theme in dark light; do
    python3 - "$settings" "$theme" <<'PY'
import json, sys
path, theme = sys.argv[1], sys.argv[2]
data = json.load(open(path, encoding="utf-8"))
data["theme"] = theme
json.dump(data, open(path, "w", encoding="utf-8"), indent=4, ensure_ascii=False)
PY
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
        "$1" & app=$!
        sleep 7
        xdotool mousemove 849 53 click 1   # the tab "2. Annotation sur Image", under the menu bar
        sleep 2
        import -window root "$2"
        kill $app' _ "$(find_binary quorvin)" "$out_dir/welcome_$theme.png"
    QT_QPA_PLATFORM=xcb QUORVIN_SCREENSHOT_DIR="$out_dir" QUORVIN_LOOK_THEME=$theme \
        xvfb-run -a -s "-screen 0 1400x900x24" "$(find_binary quorvin_tests_shell)" test_gestion_panels look_of_the_gestion_pages
done
ls -1 "$out_dir"/*.png
