#!/usr/bin/env bash
# Rebuilds the annotation tool icons in resources/icons/common from the outline SVGs of the
# MIT-licensed Tabler icon set (npm package @tabler/icons), and draws the asbestos logo.
# Needs rsvg-convert (Debian package librsvg2-bin). Usage:
#   npm pack @tabler/icons@3.51.0 && tar xzf tabler-icons-3.51.0.tgz
#   tools/make-tool-icons.sh package
set -euo pipefail
tabler="$(cd "${1:?folder of the unpacked @tabler/icons package}" && pwd)"
cd "$(dirname "$0")/.."
out=resources/icons/common
mkdir -p "$out"
size=64

# Tool icon name -> Tabler outline icon.
declare -A source=(
    [cursor]=pointer
    [add-circle]=circle-plus
    [search]=search
    [hammer]=hammer
    [checkbox-checked]=checkbox
    [text-font]=typography
    [image]=photo
    [star]=star
    [highlight]=highlight
    [crop]=crop
)
for name in "${!source[@]}"; do
    # Drawn in black; the palette tints every icon but the asbestos logo.
    sed 's/currentColor/#000000/g' "$tabler/icons/outline/${source[$name]}.svg" \
        | rsvg-convert -w "$size" -h "$size" -o "$out/$name.png"
done

# The regulatory asbestos mark: a white lower-case "a" on a black square, shown untinted.
rsvg-convert -w "$size" -h "$size" -o "$out/logo-amiante.png" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
  <rect x="4" y="4" width="56" height="56" rx="6" fill="#000000"/>
  <text x="32" y="46" text-anchor="middle" font-family="DejaVu Sans, sans-serif" font-weight="bold"
        font-size="44" fill="#FFFFFF">a</text>
</svg>
SVG
cp "$tabler/LICENSE" "$out/LICENSE-tabler-icons.txt"
