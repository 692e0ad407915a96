#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages Pictoreel needs to build, run and test.
# Runs `apt-get update` once and installs only what dpkg says is missing.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev # qt6-base-dev brings Qt6DBus (libqt6dbus6)
    libspng-dev libturbojpeg0-dev libjpeg62-turbo-dev libdeflate-dev
    libheif-dev libwebp-dev libtiff-dev # the converter's HEIC/AVIF, WebP and TIFF (libheif brings its decoders)
    ffmpeg ffmpegthumbnailer # the thumbnailer: tst_heldpictures shows a one-picture video through it
    fonts-liberation
    xvfb xauth x11-apps imagemagick xdotool
    time ccache
    desktop-file-utils appstream man-db dpkg-dev
    dbus-daemon
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg -s "$p" >/dev/null 2>&1 || ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    SUDO=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
