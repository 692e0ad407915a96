#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the list's thumbnail look on a folder of 2,000 phone photos (figures to read, not a test).
#   bench/thumb-bench.sh [BUILD_DIR]
# Draws the 24 phone photos of bench/make-sets.sh (4032x3024 and 3024x4032 JPEG, some turned by their Exif
# orientation) into BENCH_DIR (default /tmp/pictoreel-bench), lists 2,000 names of them (hard links, taken in turn)
# in BENCH_DIR/phone2000, and runs the harness there under the offscreen platform: the first screen of thumbnails
# with an empty and with a warm thumbnail cache (a private XDG_CACHE_HOME), and a page scrolled in 10,000 rows.
# The pictures are read from the page cache after the first of them: the empty-cache figure is decoding, not disk.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bench=${BENCH_DIR:-/tmp/pictoreel-bench}

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target thumb-bench pictoreel-samplegen >/dev/null
SETS=phone "$root/bench/make-sets.sh" "$build/bin/pictoreel-samplegen" "$bench" 2>/dev/null

folder=$bench/phone2000
if [ ! -f "$folder/.done" ]; then
    rm -rf "$folder"
    mkdir -p "$folder"
    mapfile -t photos < <(find "$bench/phone" -maxdepth 1 -name '*.jpg' | sort)
    for i in $(seq 1 2000); do
        ln "${photos[$(((i - 1) % ${#photos[@]}))]}" "$folder/$(printf 'IMG_%04d.jpg' "$i")"
    done
    touch "$folder/.done"
fi
echo "build: $(grep -m1 CMAKE_BUILD_TYPE "$build/CMakeCache.txt" | cut -d= -f2), commit $(git -C "$root" rev-parse --short HEAD)"
QT_QPA_PLATFORM=offscreen "$build/bench/thumb-bench" "$folder"
