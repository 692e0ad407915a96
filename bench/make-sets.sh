#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the benchmark picture sets with the project's own generator (deterministic, detailed content).
#   bench/make-sets.sh SAMPLEGEN OUTDIR
# makes OUTDIR/mixed (24 pictures of mixed sizes), OUTDIR/small (200 pictures of 640x480), OUTDIR/stopmotion
# (3,000 pictures of 320x240) and OUTDIR/timelapse (300 pictures of 1920x1080). SETS (default all four) names the
# sets to draw.
set -euo pipefail
gen=$1
out=$2
sets=" ${SETS:-mixed small stopmotion timelapse} "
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
