#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the benchmark picture sets with the project's own generator (deterministic, detailed content).
#   bench/make-sets.sh SAMPLEGEN OUTDIR
# makes OUTDIR/mixed (24 pictures of mixed sizes), OUTDIR/small (200 pictures of 640x480), OUTDIR/stopmotion
# (3,000 pictures of 320x240), OUTDIR/timelapse (300 pictures of 1920x1080) and OUTDIR/phone (24 JPEG photos of a
# phone: 4032x3024 and 3024x4032, some of them stored on their side with an Exif orientation that turns them
# upright). SETS (default all five) names the sets to draw.
set -euo pipefail
gen=$1
out=$2
sets=" ${SETS:-mixed small stopmotion timelapse phone} "
wanted() { [[ $sets == *" $1 "* ]] && [ ! -f "$out/$1/.done" ]; }
# One set drawn by the generator in one go: SET SIZE COUNT SEED PREFIX.
draw() {
    rm -rf "${out:?}/$1"
    mkdir -p "$out/$1"
    "$gen" --out "$out/$1" --prefix "$5" --size "$2" --count "$3" --seed "$4"
    touch "$out/$1/.done"
}
if wanted mixed; then
    rm -rf "$out/mixed"
    mkdir -p "$out/mixed"
    # Name prefixes keep the intended order: a few 4K, most HD and 720p, some portrait, square and transparent.
    "$gen" --out "$out/mixed" --prefix a --size 3840x2160 --count 3 --seed 100
    "$gen" --out "$out/mixed" --prefix b --size 1920x1080 --count 8 --seed 200
    "$gen" --out "$out/mixed" --prefix c --size 1280x720 --count 6 --seed 300
    "$gen" --out "$out/mixed" --prefix d --size 1080x1920 --count 3 --seed 400
    "$gen" --out "$out/mixed" --prefix e --size 1200x1200 --count 2 --seed 500
    "$gen" --out "$out/mixed" --prefix f --size 1600x1000 --count 2 --seed 600 --alpha
    touch "$out/mixed/.done"
fi
if wanted small; then draw small 640x480 200 1000 s; fi
# The many small pictures of a stop-motion film and the few large ones of a time-lapse, both shown FAST.
if wanted stopmotion; then draw stopmotion 320x240 3000 2000 m; fi
if wanted timelapse; then draw timelapse 1920x1080 300 3000 t; fi
# Phone photos: drawn as PNG, made JPEG by ffmpeg (quality as a phone writes it); every third landscape picture is
# a portrait photo kept as the sensor saw it, 4032x3024 with orientation 6 (turn a quarter clockwise), as phones
# store many of theirs.
if wanted phone; then
    rm -rf "$out/phone"
    mkdir -p "$out/phone/png"
    "$gen" --out "$out/phone/png" --prefix p --size 4032x3024 --count 16 --seed 5000
    "$gen" --out "$out/phone/png" --prefix q --size 3024x4032 --count 8 --seed 6000 --start 17
    n=0
    for png in "$out/phone/png"/*.png; do
        n=$((n + 1))
        jpg=$out/phone/$(basename "${png%.png}").jpg
        ffmpeg -v error -y -i "$png" -q:v 3 "$jpg" </dev/null
        if [ $((n % 3)) -eq 0 ] && [[ $(basename "$png") == p* ]]; then
            python3 - "$jpg" <<'PY'
import struct, sys
path = sys.argv[1]
data = open(path, 'rb').read()
# Little-endian TIFF with one directory entry: Orientation (0x0112), SHORT, 1 value, 6.
tiff = b'II*\x00' + struct.pack('<I', 8) + struct.pack('<H', 1) + struct.pack('<HHIHH', 0x0112, 3, 1, 6, 0) \
    + struct.pack('<I', 0)
payload = b'Exif\x00\x00' + tiff
open(path, 'wb').write(data[:2] + b'\xff\xe1' + struct.pack('>H', len(payload) + 2) + payload + data[2:])
PY
        fi
    done
    rm -rf "$out/phone/png"
    touch "$out/phone/.done"
fi
