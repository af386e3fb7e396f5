#!/usr/bin/env bash
# Checks that the folders of src/ depend downward only, floor by floor:
#   foundation -> project -> editor -> {annotator, plan} -> panels -> shell
# A folder may include its own headers and those of the floors below it, never one above it.
# annotator and plan stand side by side on the editor floor: neither includes the other. A lower
# part that needs something of a higher one (or a tab that needs its neighbour) takes a small
# interface of its own floor, implemented higher up. Prints every offending include and exits 1
# when there is one. The build runs it too, so an upward include fails there first.
# Usage: tools/check-layers.sh [source root]   (default: the src/ beside this script)
set -euo pipefail

src=${1:-"$(dirname "$0")/../src"}
# One entry a floor, lowest first; the folders of one floor are peers.
floors=(foundation project editor "annotator plan" panels shell)

if [ ! -d "$src" ]; then
    echo "check-layers : dossier introuvable : $src" >&2
    exit 2
fi

include_of() {
    grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($1)/" "$2" || true
}

found=0
for ((i = 0; i < ${#floors[@]}; i++)); do
    higher=""
    for ((j = i + 1; j < ${#floors[@]}; j++)); do
        higher="$higher ${floors[j]}"
    done
    higher=$(echo $higher | tr ' ' '|')
    for folder in ${floors[i]}; do
        if [ ! -d "$src/$folder" ]; then
            echo "check-layers : dossier introuvable : $src/$folder" >&2
            exit 2
        fi
        # grep exits 1 when nothing matches: that is the sound case.
        if [ -n "$higher" ]; then
            offending=$(include_of "$higher" "$src/$folder")
            if [ -n "$offending" ]; then
                echo "$folder inclut un dossier au-dessus de lui (${higher//|/, }) :"
                echo "$offending"
                found=1
            fi
        fi
        peers=""
        for peer in ${floors[i]}; do
            if [ "$peer" != "$folder" ]; then
                peers="${peers:+$peers|}$peer"
            fi
        done
        if [ -n "$peers" ]; then
            offending=$(include_of "$peers" "$src/$folder")
            if [ -n "$offending" ]; then
                echo "$folder inclut son voisin du même étage (${peers//|/, }) :"
                echo "$offending"
                found=1
            fi
        fi
    done
done

if [ "$found" -ne 0 ]; then
    exit 1
fi
echo "check-layers : chaque dossier n'inclut que lui-même et les étages en dessous de lui, jamais son voisin"
