#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the benchmark picture sets with the project's own generator (deterministic, detailed content).
#   bench/make-sets.sh SAMPLEGEN OUTDIR
# makes OUTDIR/mixed (24 pictures of mixed sizes) and OUTDIR/small (200 pictures of 640x480).
set -euo pipefail
gen=$1
out=$2
if [ ! -f "$out/mixed/.done" ]; then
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
if [ ! -f "$out/small/.done" ]; then
    rm -rf "$out/small"
    mkdir -p "$out/small"
    "$gen" --out "$out/small" --prefix s --size 640x480 --count 200 --seed 1000
    touch "$out/small/.done"
fi
