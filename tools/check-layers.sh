#!/usr/bin/env bash
# Checks that the folders of src/ depend downward only, in the order
#   foundation -> project -> annotator -> plan -> panels -> shell
# (a folder may include its own headers and those of the folders before it, never one after
# it). A lower part that needs something of a higher one takes a small interface of its own,
# implemented higher up. Prints every offending include and exits 1 when there is one.
# Usage: tools/check-layers.sh [source root]   (default: the src/ beside this script)
set -euo pipefail

src=${1:-"$(dirname "$0")/../src"}
layers=(foundation project annotator plan panels shell)

if [ ! -d "$src" ]; then
    echo "check-layers : dossier introuvable : $src" >&2
    exit 2
fi

found=0
for ((i = 0; i < ${#layers[@]} - 1; i++)); do
    folder=${layers[i]}
    higher=$(
        IFS='|'
        echo "${layers[*]:i+1}"
    )
    if [ ! -d "$src/$folder" ]; then
        echo "check-layers : dossier introuvable : $src/$folder" >&2
        exit 2
    fi
    # grep exits 1 when nothing matches: that is the sound case.
    offending=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($higher)/" "$src/$folder" || true)
    if [ -n "$offending" ]; then
        echo "$folder inclut un dossier au-dessus de lui (${higher//|/, }) :"
        echo "$offending"
        found=1
    fi
done

if [ "$found" -ne 0 ]; then
    exit 1
fi
echo "check-layers : chaque dossier n'inclut que lui-même et ceux en dessous de lui"
