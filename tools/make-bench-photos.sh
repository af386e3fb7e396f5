#!/usr/bin/env bash
# Makes the photographs bench_new_project measures, in the folder given (default build/bench-photos):
# a photograph from a Debian wallpaper package, upscaled to 24 and 60 megapixels, and a 12 MP
# phone-style copy stored sideways with the EXIF orientation tag 6. Nothing large is committed: the
# files are made here, once (existing ones are kept). Installs its packages when run as root.
set -euo pipefail

out=${1:-build/bench-photos}
source=/usr/share/wallpapers/Path/contents/images/2560x1600.jpg

packages=(plasma-workspace-wallpapers imagemagick libimage-exiftool-perl libjpeg-turbo-progs)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Paquets manquants : ${missing[*]} (relancez en root)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi
if [ ! -f "$source" ]; then
    echo "Photographie introuvable : $source" >&2
    exit 1
fi

mkdir -p "$out"
# Camera-like JPEG: quality 90, chroma at half resolution both ways (ImageMagick would keep it
# whole from quality 90 on).
make_photo() {
    local name=$1 size=$2
    [ -f "$out/$name" ] && return 0
    convert "$source" -filter Triangle -resize "$size!" -sampling-factor 4:2:0 -quality 90 "$out/$name.tmp.jpg"
    mv "$out/$name.tmp.jpg" "$out/$name"
}
make_photo photo_24mp.jpg 6000x4000
make_photo photo_60mp.jpg 9500x6300
if [ ! -f "$out/photo_tagged.jpg" ]; then
    # A phone held upright stores its sensor's 4032 x 3024 picture and the tag that turns it.
    convert "$source" -filter Triangle -resize '4032x3024!' -sampling-factor 4:2:0 -quality 92 "$out/photo_tagged.tmp.jpg"
    exiftool -q -overwrite_original -n -Orientation=6 "$out/photo_tagged.tmp.jpg"
    mv "$out/photo_tagged.tmp.jpg" "$out/photo_tagged.jpg"
fi
ls -l "$out"
