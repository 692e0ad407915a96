#!/usr/bin/env bash
# Speed and memory of a Pictoreel run against one plain ffmpeg command that gives the same video.
#
#   bench/perf-bench.sh [RUNS]        (default 3 runs of each, alternating)
#
# Builds a release build in build/, draws the picture sets (bench/make-sets.sh) into
# ${BENCH_DIR:-/tmp/pictoreel-bench}, then for each set runs
#   pictoreel-cli --slow 3 --quality 75 ...
# and the reference: the same pictures in the same order through ffmpeg's image2 reader at 1/3 frame
# per second, each scaled to fit the largest-area picture's even size, centred on white (transparency
# composited on white), a black end frame, libx264 yuv420p -crf 8 (quality 75 gives q 8).
# Prints the median wall time of each, the ratio, and the peak resident memory of each.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
bench=${BENCH_DIR:-/tmp/pictoreel-bench}
build=${BUILD_DIR:-build}

./scripts/install-deps.sh >/dev/null
BUILD_TYPE=Release ./scripts/build.sh "$build" -DPICTOREEL_BUILD_TESTS=OFF >/dev/null
bin=$PWD/$build/bin
export QT_QPA_PLATFORM=offscreen
bench/make-sets.sh "$bin/pictoreel-samplegen" "$bench" 2>/dev/null

python3 - "$bench/black.png" <<'PY'
import struct, sys, zlib
w = h = 128
raw = b''.join(b'\x00' + b'\x00\x00\x00' * w for _ in range(h))
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
PY

# Largest-area picture's size, made even.
target_size() {
    local best=0 bw=0 bh=0 w h
    for f in "$1"/*.png; do
        read -r w h < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=' ' "$f")
        if [ $((w * h)) -gt $best ]; then best=$((w * h)); bw=$w; bh=$h; fi
    done
    echo $((bw / 2 * 2)) $((bh / 2 * 2))
}

# Peak resident memory (kB) of one process: the high-water mark sampled from /proc until it ends.
peak_of() { # pid
    local pid=$1 peak=0 v
    while kill -0 "$pid" 2>/dev/null; do
        v=$(awk '/^VmHWM/ {print $2}' /proc/"$pid"/status 2>/dev/null || true)
        [ -n "$v" ] && [ "$v" -gt "$peak" ] && peak=$v
        sleep 0.05
    done
    echo "$peak"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

for set in mixed small; do
    dir=$bench/$set
    read -r W H < <(target_size "$dir")
    ref=$bench/ref-$set
    rm -rf "$ref" && mkdir -p "$ref"
    i=1
    for f in "$dir"/*.png "$bench/black.png"; do
        ln -s "$f" "$ref/$(printf %05d $i).png"
        i=$((i + 1))
    done
    out=$bench/out-$set
    mkdir -p "$out/p" "$out/r"
    work=$(mktemp -d)
    chmod 700 "$work"
    : >"$out/times-p"
    : >"$out/times-r"
    : >"$out/mem-p"
    : >"$out/mem-r"
    for run in $(seq "$runs"); do
        start=$(date +%s.%N)
        TEMP=$work "$bin/pictoreel-cli" --slow 3 --quality 75 --output-dir "$out/p" "$dir"/*.png >/dev/null 2>"$out/p.log" &
        pid=$!
        peak_of $pid >>"$out/mem-p"
        wait $pid
        awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN {print a - b}' >>"$out/times-p"

        start=$(date +%s.%N)
        /usr/bin/time -f %M -o "$out/r.mem" ffmpeg -v error -y -f image2 -framerate 1/3 -reinit_filter 0 \
            -i "$ref/%05d.png" -filter_complex \
            "color=white:s=${W}x${H}:r=1/3[bg];[0:v]scale=${W}:${H}:force_original_aspect_ratio=decrease:eval=frame,format=rgba[fg];[bg][fg]overlay=x=(W-w)/2:y=(H-h)/2:eval=frame:shortest=1,format=yuv420p" \
            -c:v libx264 -pix_fmt yuv420p -crf 8 "$out/r/video.mp4" </dev/null
        awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN {print a - b}' >>"$out/times-r"
        cat "$out/r.mem" >>"$out/mem-r"
    done
    # The converter's own peak on the largest picture of the set.
    largest=$(ls -S "$dir"/*.png | head -1)
    /usr/bin/time -f %M -o "$out/conv.mem" "$bin/pictoreel-convert" -out jpeg -truecolors -o "$work/probe.jpg" "$largest"
    rm -rf "$work"

    tp=$(median <"$out/times-p")
    tr=$(median <"$out/times-r")
    frames_p=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$out/p/video.mp4")
    frames_r=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$out/r/video.mp4")
    mem_p=$(sort -n "$out/mem-p" | tail -1)
    mem_c=$(cat "$out/conv.mem")
    mem_r=$(sort -n "$out/mem-r" | tail -1)
    printf '%-6s %3d pictures -> %sx%s, frames pictoreel %s / reference %s\n' "$set" "$(ls "$dir"/*.png | wc -l)" "$W" "$H" "$frames_p" "$frames_r"
    printf '       wall median of %d: pictoreel %.2f s, reference %.2f s, ratio %.2f\n' "$runs" "$tp" "$tr" "$(awk -v a="$tp" -v b="$tr" 'BEGIN {print a / b}')"
    printf '       peak memory: pictoreel-cli %d MB, pictoreel-convert %d MB, ffmpeg (reference) %d MB\n' \
        $((mem_p / 1024)) $((mem_c / 1024)) $((mem_r / 1024))
done
