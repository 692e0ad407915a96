#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What putting the index at the front (-movflags +faststart) costs: the same video copied stream for stream with
# and without it, RUNS times each in turn (default 7); prints the median of each and the difference. The encoding
# itself is untouched by it: the encoder writes the file as before and then moves the index to the front, which
# reads and writes the file once more.
#   bench/faststart-cost.sh VIDEO.mp4 [RUNS]
set -euo pipefail
video=$1
runs=${2:-7}
work=$(mktemp -d "${TMPDIR:-/tmp}/pictoreel-faststart.XXXXXX")
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
for run in $(seq "$runs"); do
    for flags in "" "+faststart"; do
        start=$(now)
        ffmpeg -v error -y -i "$video" -c copy ${flags:+-movflags "$flags"} "$work/out.mp4" </dev/null
        awk -v a="$(now)" -v b="$start" 'BEGIN {print a - b}' >>"$work/times${flags:+-fs}"
    done
done
plain=$(median <"$work/times")
fast=$(median <"$work/times-fs")
printf '%s (%.1f MB): copy %.3f s, copy with +faststart %.3f s, cost %.3f s (median of %d)\n' "$video" \
    "$(awk -v b="$(stat -c %s "$video")" 'BEGIN {print b / 1e6}')" "$plain" "$fast" \
    "$(awk -v a="$fast" -v b="$plain" 'BEGIN {print a - b}')" "$runs"
