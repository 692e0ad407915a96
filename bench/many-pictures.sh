#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory of a run of many pictures against a run of few: the frames on their way from the converters to the
# encoder are bounded (a few per converter, back-pressure through the encoder's pipe), so a run of 10,000 pictures
# should hold what a run of 100 does.
#
#   [COUNTS="100 10000"] [SIZE=320x240] bench/many-pictures.sh
#
# Uses ${BUILD_DIR:-build}/bin (pictoreel-cli, pictoreel-convert, pictoreel-samplegen). Draws 50 pictures of SIZE into
# ${BENCH_DIR:-/tmp/pictoreel-bench}/many, and for each count links them under numbered names as often as needed, then
# runs pictoreel-cli --fast 25 --quality 75 on them. Prints per count the wall time and the peak resident memory of
# pictoreel-cli, of the largest converter and of ffmpeg, sampled five times a second while the run goes on.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
bench=${BENCH_DIR:-/tmp/pictoreel-bench}
bin=$PWD/$build/bin
size=${SIZE:-320x240}
drawn=$bench/many/drawn-$size
if [ ! -f "$drawn/.done" ]; then
    rm -rf "$drawn" && mkdir -p "$drawn"
    "$bin/pictoreel-samplegen" --out "$drawn" --prefix d --size "$size" --count 50 --seed 7000 >/dev/null
    touch "$drawn/.done"
fi
hwm() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for count in ${COUNTS:-100 10000}; do
    pics=$bench/many/links-$count
    rm -rf "$pics" && mkdir -p "$pics"
    drawnFiles=("$drawn"/*.png)
    for i in $(seq "$count"); do
        ln -s "${drawnFiles[$(((i - 1) % ${#drawnFiles[@]}))]}" "$pics/$(printf %05d "$i").png"
    done
    out=$(mktemp -d) work=$(mktemp -d)
    chmod 700 "$work"
    start=$(date +%s.%N)
    TEMP=$work "$bin/pictoreel-cli" --fast 25 --quality 75 --output-dir "$out" "$pics"/*.png >/dev/null 2>&1 &
    pid=$!
    cli=0 converter=0 encoder=0
    while kill -0 "$pid" 2>/dev/null; do
        v=$(hwm "$pid"); [ "${v:-0}" -gt "$cli" ] && cli=$v
        for task in /proc/"$pid"/task/*; do
            for child in $(cat "$task/children" 2>/dev/null); do
                for p in "$child" $(cat "/proc/$child/task/$child/children" 2>/dev/null); do
                    name=$(cat "/proc/$p/comm" 2>/dev/null || true)
                    v=$(hwm "$p")
                    if [ "$name" = pictoreel-conve ] && [ "${v:-0}" -gt "$converter" ]; then converter=$v; fi
                    if [ "$name" = ffmpeg ] && [ "${v:-0}" -gt "$encoder" ]; then encoder=$v; fi
                done
            done
        done
        sleep 0.2
    done
    wait "$pid" || echo "many-pictures.sh: the run of $count failed" >&2
    wall=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN {printf "%.1f", a - b}')
    frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$out/video.mp4" || echo 0)
    printf '%6d pictures of %s: %s frames in %s s; peak memory: pictoreel-cli %d MB, converter %d MB (x %d), ffmpeg %d MB\n' \
        "$count" "$size" "$frames" "$wall" $((cli / 1024)) $((converter / 1024)) "$(nproc)" $((encoder / 1024))
    rm -rf "$out" "$work" "$pics"
done
