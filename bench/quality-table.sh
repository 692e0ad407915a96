#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the quality slider gives: the video's size, bitrate and PSNR at quality 0, 25, 50, 75 and 100.
#
#   bench/quality-table.sh          (BUILD_DIR, default build; BENCH_DIR, default /tmp/pictoreel-bench)
#
# Two sets: "4k", COUNT4K (default 12) detailed pictures of 3840x2160 drawn by the project's generator, made with
# --slow 2; and "samples", the sample pictures of resources/Samples, made with --slow 3 at the largest sample's size.
# The PSNR is measured against the pictures themselves, brought to the frame as the run brings them
# (pictoreel-convert -frame, 4:4:4 JPEG at quality 100), over every picture's frame (the end frame left out); it
# is the mean over the frames of ffmpeg's psnr filter (Y, and Y/U/V together), in dB. Prints a Markdown table.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
bench=${BENCH_DIR:-/tmp/pictoreel-bench}
bin=$PWD/$build/bin
cmake --build "$build" --target pictoreel-cli pictoreel-convert pictoreel-samplegen >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/pictoreel-quality.XXXXXX")
trap 'rm -rf "$work"' EXIT

four=$bench/quality-4k
if [ ! -f "$four/.done" ]; then
    rm -rf "$four" && mkdir -p "$four"
    "$bin/pictoreel-samplegen" --out "$four" --prefix k --size 3840x2160 --count "${COUNT4K:-12}" --seed 4000
    touch "$four/.done"
fi

# SET_NAME SECONDS WxH PICTURES...
measure() {
    local name=$1 seconds=$2 size=$3
    shift 3
    local ref=$work/ref-$name n=0
    mkdir -p "$ref"
    for picture in "$@"; do
        n=$((n + 1))
        "$bin/pictoreel-convert" -out jpeg -truecolors -frame "$size" -o "$ref/image$n.jpg" "$picture"
    done
    for quality in 0 25 50 75 100; do
        local out=$work/$name-$quality
        mkdir -p "$out"
        "$bin/pictoreel-cli" --slow "$seconds" --quality "$quality" --size "$size" --output-dir "$out" "$@" \
            >/dev/null 2>&1
        local video=$out/video.mp4 bytes kbps psnr
        bytes=$(stat -c %s "$video")
        kbps=$(awk -v b="$bytes" -v n="$n" -v s="$seconds" 'BEGIN { printf "%.0f", b * 8 / (n * s + s) / 1000 }')
        psnr=$(ffmpeg -hide_banner -nostats -i "$video" -framerate "1/$seconds" -i "$ref/image%d.jpg" -lavfi \
            "[0:v]trim=end_frame=$n,setpts=PTS-STARTPTS[a];[1:v]format=yuv420p,setpts=PTS-STARTPTS[b];[a][b]psnr" \
            -f null - 2>&1 | sed -n 's/.*PSNR y:\([0-9.inf]*\).*average:\([0-9.inf]*\).*/\1 \2/p')
        printf '| %s | %s | %s | %.2f MB | %s kbit/s | %s dB | %s dB |\n' "$name" "$quality" \
            "$(crf_of "$quality")" "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$kbps" ${psnr:-? ?}
    done
}

# The encoder's quality number for a slider value, as RunCommands::qualityNumber maps it.
crf_of() {
    awk -v q="$1" 'BEGIN { x = q / 100; c = x <= 0.75 ? 35 - 17 * x / 0.75 : 18 - 8 * (x - 0.75) / 0.25;
                           printf "%d", c + 0.5 }'
}

echo "| set | quality | crf | size | bitrate | PSNR Y | PSNR YUV |"
echo "|---|---|---|---|---|---|---|"
measure 4k 2 3840x2160 "$four"/*.png
samples=(resources/Samples/*.png)
measure samples 3 960x540 "${samples[@]}"
