#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Conversion speed of pictoreel-convert per kind of picture on one core, and its peak memory for the largest HEIC.
#
#   bench/convert-kinds.sh BUILD_DIR [COUNT]
#
# Draws COUNT (default 4) phone-sized pictures, 4032 x 3024 (12 megapixels), with pictoreel-samplegen and saves each
# as PNG, JPEG (quality 92), WebP (quality 90), TIFF (deflate), HEIC and AVIF (libheif through ImageMagick, quality
# 60; the large ones below with bench/make-heif.c). Each set goes through one `pictoreel-convert -batch` pinned to the first core (taskset -c 0), as the run's
# converters take picture after picture; it prints pictures per second. Then one HEIC of 11,500 x 8,600 (just under the
# 100-megapixel limit) and one of 12,000 x 9,000 (over it) are converted alone under /usr/bin/time -v: their time and
# largest resident set. The pictures are kept in PICTOREEL_KINDS_DIR (default /tmp/pictoreel-kinds-$UID), so a second
# run only converts.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
count=${2:-4}
convert_bin=$build/bin/pictoreel-convert
samplegen=$build/bin/pictoreel-samplegen
dir=${PICTOREEL_KINDS_DIR:-/tmp/pictoreel-kinds-$(id -u)}
for tool in convert cc pkg-config taskset /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "convert-kinds.sh: $tool is needed" >&2; exit 1; }
done
mkdir -p "$dir"

if [ ! -f "$dir/.drawn-$count" ]; then
    rm -rf "${dir:?}"/*
    mkdir -p "$dir/png"
    "$samplegen" --out "$dir/png" --prefix p --size 4032x3024 --count "$count" --seed 4032 >/dev/null
    for kind in jpg webp tiff heic avif; do
        mkdir -p "$dir/$kind"
        for png in "$dir"/png/*.png; do
            name=$(basename "$png" .png)
            case $kind in
            jpg) convert "$png" -quality 92 "$dir/jpg/$name.jpg" ;;
            webp) convert "$png" -quality 90 "$dir/webp/$name.webp" ;;
            tiff) convert "$png" -compress zip "$dir/tiff/$name.tiff" ;;
            heic) convert "$png" -quality 60 "$dir/heic/$name.heic" ;;
            avif) convert "$png" -quality 60 -define heic:speed=8 "$dir/avif/$name.avif" ;;
            esac
        done
    done
    touch "$dir/.drawn-$count"
fi
# The large ones through libheif directly: ImageMagick's resource policy stops well short of 100 megapixels.
for size in 11500x8600 12000x9000; do
    if [ ! -s "$dir/large-$size.heic" ]; then
        # shellcheck disable=SC2046 # pkg-config's flags are words
        cc -O2 -o "$dir/make-heif" "$(dirname "$0")/make-heif.c" $(pkg-config --cflags --libs libheif) -lm
        "$dir/make-heif" "${size%x*}" "${size#*x}" "$dir/large-$size.heic"
    fi
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Wall time, and the CPU time the converter used (user + system), which a busy machine disturbs less.
printf '%-6s %8s %9s %12s %9s %14s\n' kind pictures seconds pictures/s cpu-s pictures/cpu-s
for kind in png jpg webp tiff heic avif; do
    requests=$out/requests
    : >"$requests"
    n=0
    for picture in "$dir/$kind"/*; do
        n=$((n + 1))
        printf '%s\0%s\0' "$out/frame$n.jpg" "$picture" >>"$requests"
    done
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S' -o "$out/cpu" taskset -c 0 "$convert_bin" -out jpeg -truecolors -yuv420 -batch \
        <"$requests" >"$out/answers"
    end=$(date +%s.%N)
    read -r user system <"$out/cpu"
    failed=$(grep -c -v '^0 0$' "$out/answers" || true)
    [ "$failed" -eq 0 ] || { echo "convert-kinds.sh: $failed $kind pictures failed" >&2; cat "$out/answers" >&2; }
    awk -v k="$kind" -v n="$n" -v s="$start" -v e="$end" -v c="$user" -v y="$system" \
        'BEGIN { printf "%-6s %8d %9.2f %12.2f %9.2f %14.2f\n", k, n, e - s, n / (e - s), c + y, n / (c + y) }'
    rm -f "$out"/frame*.jpg
done

for large in "$dir"/large-*.heic; do
    echo "$(basename "$large"):"
    taskset -c 0 /usr/bin/time -v "$convert_bin" -out jpeg -truecolors -yuv420 -o "$out/large.jpg" "$large" \
        2>"$out/time.txt" || true
    grep -E '^pictoreel-convert:|Elapsed|Maximum resident set size' "$out/time.txt" | sed 's/^\t*/  /'
done
