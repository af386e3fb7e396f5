#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run Quorvin.
# Run as root on Debian 12; safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6svg6 qt6-translations-l10n
    libzip-dev nlohmann-json3-dev libswscale-dev libavutil-dev libjpeg62-turbo-dev libturbojpeg0-dev zlib1g-dev
    libgl-dev fonts-dejavu-core fonts-noto-color-emoji
    xvfb xauth xdotool
    imagemagick
    openssl
    zip unzip clang-16 libclang-rt-16-dev lld
)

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
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
