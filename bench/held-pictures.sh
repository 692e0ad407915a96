#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost of holding pictures by repeated frames: 24 pictures at 1080p (pictoreel-samplegen, detailed content),
# converted once to raw frames by pictoreel-convert, then encoded
#   one  - one frame a picture at 1/3 fps with the encoder's former arguments (the video before held pictures),
#   held - SLOW 3 at 25 fps: each frame handed over 75 times, with the arguments pictoreel-cli gives the encoder now
#          (keyframe at each picture, no B-frames, no scene cut),
# and prints for each the CPU seconds (encoder and feeder, user + system, median of ROUNDS), the file size, the SSIM
# of each picture's middle frame against its source, and held against one. Also the whole pictoreel-cli run.
#   bench/held-pictures.sh            (BUILD_DIR=build, ROUNDS=3, BENCH_DIR=/tmp/pictoreel-held; NO_BUILD=1 uses
#                                      the programs as built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
bin=$build/bin
rounds=${ROUNDS:-3}
dir=${BENCH_DIR:-/tmp/pictoreel-held}
[ -n "${NO_BUILD:-}" ] || cmake --build "$build" --target pictoreel-cli pictoreel-convert pictoreel-samplegen >/dev/null
mkdir -p "$dir/pictures" "$dir/frames" "$dir/out"
if [ ! -f "$dir/pictures/.done" ]; then
    "$bin/pictoreel-samplegen" --out "$dir/pictures" --prefix h --size 1920x1080 --count 24 --seed 2800 >/dev/null
    touch "$dir/pictures/.done"
fi
for p in "$dir"/pictures/*.png; do
    f=$dir/frames/$(basename "$p" .png).yuv
    [ -f "$f" ] || "$bin/pictoreel-convert" -out yuv420p -frame 1920x1080 -fit -background ffffff -o "$f" "$p"
done
cat "$dir"/frames/*.yuv >"$dir/sources.yuv"

common=(-v error -nostats -f rawvideo -pix_fmt yuv420p -s 1920x1080)
output=(-c:v libx264 -pix_fmt yuv420p -crf 18 -profile:v high)
colour=(-color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv)
one_args=("${common[@]}" -framerate 1/3 -i - "${output[@]}" -level:v 4.1 -maxrate 31250k -bufsize 31250k
    -movflags +faststart -y)
held_args=("${common[@]}" -framerate 25 "${colour[@]}" -i - "${output[@]}" -bf 0 -sc_threshold 0
    -force_key_frames 'expr:gte(n,round(n_forced*75))' -rc-lookahead 20 -x264-params "keyint=infinite:scenecut=0:bframes=0${X264_EXTRA:-}"
    "${colour[@]}" -level:v 4.1 -maxrate 31250k -bufsize 31250k -movflags +faststart -y)

# CPU seconds of feeding each frame REPEAT times into ffmpeg ARGS... OUT (children's user + system time).
encode() {
    python3 - "$@" <<'PY'
import glob, resource, subprocess, sys
repeat, out, args = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
frames = sorted(glob.glob(sys.argv[2].rsplit('/', 2)[0] + '/frames/*.yuv'))
before = resource.getrusage(resource.RUSAGE_CHILDREN)
enc = subprocess.Popen(['ffmpeg'] + args + [out], stdin=subprocess.PIPE)
for f in frames:
    data = open(f, 'rb').read()
    for _ in range(repeat):
        enc.stdin.write(data)
enc.stdin.close()
enc.wait()
after = resource.getrusage(resource.RUSAGE_CHILDREN)
own = resource.getrusage(resource.RUSAGE_SELF)
print(f'{after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime + own.ru_utime + own.ru_stime:.2f}')
PY
}
# Mean SSIM of each picture's middle frame (frame REPEAT/2 of each picture) against its source frame.
ssim() {
    local mid=$(($2 / 2))
    ffmpeg -v error -i "$1" -vf "select='eq(mod(n\,$2)\,$mid)'" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p \
        -y "$dir/middle.yuv"
    ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i "$dir/middle.yuv" -f rawvideo -pix_fmt yuv420p \
        -s 1920x1080 -i "$dir/sources.yuv" -lavfi "[0][1]ssim=stats_file=-" -f null - 2>/dev/null |
        awk '{for (i = 1; i <= NF; i++) if ($i ~ /^All:/) { split($i, a, ":"); s += a[2]; n++ }} END { printf "%.5f", s / n }'
}
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

declare -A cpu size quality
for kind in one held; do
    if [ $kind = one ]; then repeat=1; args=("${one_args[@]}"); else repeat=75; args=("${held_args[@]}"); fi
    out=$dir/out/$kind.mp4
    cpu[$kind]=$(for _ in $(seq "$rounds"); do encode $repeat "$out" "${args[@]}"; done | median)
    size[$kind]=$(stat -c %s "$out")
    quality[$kind]=$(ssim "$out" $repeat)
    printf '%-5s cpu %7.2f s  size %6.2f MB  ssim %s\n' $kind "${cpu[$kind]}" \
        "$(echo "${size[$kind]} / 1000000" | bc -l)" "${quality[$kind]}"
done
printf 'held / one: cpu %.2f x, size %.2f x\n' "$(echo "${cpu[held]} / ${cpu[one]}" | bc -l)" \
    "$(echo "${size[held]} / ${size[one]}" | bc -l)"

# The whole run as a user starts it: conversion and encoding, SLOW 3 at 25 fps.
work=$(mktemp -d)
start=$(date +%s.%N)
TEMP=$work "$bin/pictoreel-cli" --slow 3 --size 1080p --output-dir "$dir/out" --output run.mp4 "$dir"/pictures/*.png \
    >/dev/null 2>&1
printf 'pictoreel-cli --slow 3 --size 1080p, 24 pictures: %.1f s wall\n' "$(echo "$(date +%s.%N) - $start" | bc -l)"
rm -rf "$work"
