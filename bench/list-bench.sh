#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the image list on a big folder tree and a long list (figures to read, not a test).
#   bench/list-bench.sh [BUILD_DIR]
# Builds a tree of 20,000 tiny PNG files (hard links of one 1 x 1 picture) in 2,000 folders, times
# `find TREE -iname '*.png'` against "Add All Image Files In Folder" on it (target: at most 3 times find),
# and times Move Up, Move Down, Delete, the in-list drag and the screening on a list of 10,000 rows
# (target: 100 ms each). BUILD_DIR (default build-list-bench) is configured as a Release build if needed.
# Set LIST_BENCH_TREE to reuse a tree between runs; it is made once and kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-list-bench}
runs=7

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target list-bench -j2 >/dev/null
harness=$build/bench/list-bench

if [ -n "${LIST_BENCH_TREE:-}" ]; then
    tree=$LIST_BENCH_TREE
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/list-bench.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    tree=$work/tree
fi

if [ ! -f "$tree/.done" ]; then
    rm -rf "$tree"
    mkdir -p "$tree"
    # 20 folders of 99 sub-folders each: 2,000 folders holding 10 pictures apiece; the tree's top holds none.
    perl -e '
        my ($root) = @ARGV;
        my $png = pack("H*", "89504e470d0a1a0a0000000d4948445200000001000000010806000000" .
                             "1f15c4890000000a49444154789c63000100000500010d0a2db40000000049454e44ae426082");
        open(my $fh, ">", "$root/.one.png") or die "$!"; binmode $fh; print $fh $png; close $fh;
        for my $i (1 .. 20) {
            my $d = sprintf("%s/d%02d", $root, $i);
            mkdir $d or die "$!";
            for my $j (0 .. 99) {
                my $f = $j == 0 ? $d : sprintf("%s/s%02d", $d, $j);
                mkdir $f or die "$!" if $j;
                link "$root/.one.png", "$f/img$_.png" or die "$!" for 1 .. 10;
            }
        }
        unlink "$root/.one.png";' "$tree"
    touch "$tree/.done"
fi
folders=$(find "$tree" -mindepth 1 -type d | wc -l)
files=$(find "$tree" -mindepth 2 -iname '*.png' | wc -l)
echo "tree: $files PNG files in $folders folders ($tree)"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

# Warm the caches once, then time find.
find "$tree" -iname '*.png' >/dev/null
find_times=()
for _ in $(seq $runs); do
    start=$(now_ms)
    find "$tree" -iname '*.png' >/dev/null
    find_times+=($(($(now_ms) - start)))
done
find_ms=$(printf '%s\n' "${find_times[@]}" | median)
echo "find -iname '*.png'                 $find_ms ms  (median of $runs: ${find_times[*]})"

out=$(QT_QPA_PLATFORM=offscreen "$harness" "$tree" 2>/dev/null)
echo "$out"
add_ms=$(echo "$out" | awk '/^Add All Image Files In Folder/ {print $7}')
awk -v a="$add_ms" -v f="$find_ms" 'BEGIN {
    r = a / f
    printf "adding the tree takes %.1f times as long as find (target: at most 3)%s\n", r, (r <= 3 ? "" : "  OVER")
}'
echo "$out" | awk '/^  (Move|Delete|in-list|screening)/ {
    for (i = 1; i <= NF; i++) if ($(i + 1) == "ms") { v = $i; break }
    if (v > 100) { print "over 100 ms: " $0; over = 1 }
}
END { if (!over) print "every list operation on 10,000 rows answered within 100 ms" }'
