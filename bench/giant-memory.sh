#!/bin/sh
# SPDX-License-Identifier: MIT
# Peak memory of a run whose pictures include a giant: 30 noise pictures of 640 x 480 and one 10000 x 10000
# gradient in their middle. The video becomes 5968 x 5968 (H.264's largest frame); every frame goes through ffmpeg.
# Prints the largest resident set of any process of the run (ffmpeg's, as /usr/bin/time -v reports it for the tree)
# and the video's size. Usage: bench/giant-memory.sh BUILD_DIR [SMALL_COUNT]
set -eu
build=${1:?build directory}
count=${2:-30}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/work" "$dir/pics" "$dir/out"
ffmpeg -v error -f lavfi -i "color=c=gray:s=640x480,noise=alls=100:allf=t+u" -frames:v "$count" "$dir/pics/small%02d.png"
ffmpeg -v error -f lavfi -i "gradients=s=10000x10000" -frames:v 1 -update 1 "$dir/pics/small15b-giant.png"
set -- "$dir"/pics/*.png
TEMP="$dir/work" /usr/bin/time -v "$build/bin/pictoreel-cli" --fast 5 --output-dir "$dir/out" "$@" \
    2>"$dir/time.txt" >/dev/null || { cat "$dir/time.txt"; exit 1; }
grep -E "Maximum resident set size|Elapsed" "$dir/time.txt"
ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0 \
    "$dir/out/video.mp4"
