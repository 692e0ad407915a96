#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Speed and memory of a Pictoreel run against one plain ffmpeg command that gives the same video.
#
#   [SETS="mixed small stopmotion timelapse"] bench/perf-bench.sh [RUNS]     (default 3 runs of each, alternating)
#
# Builds what it needs in release mode in ${BUILD_DIR:-build} (configured as Release without tests if it is not
# configured yet), draws the picture sets (bench/make-sets.sh) into ${BENCH_DIR:-/tmp/pictoreel-bench}, then for
# each set of SETS (default all four) runs pictoreel-cli and the reference command:
# - mixed and small: pictoreel-cli --slow 3 --quality 75, against the same pictures in the same order through
#   ffmpeg's image2 reader at 1/3 frame per second, each scaled to fit the largest-area picture's even size with its
#   shape kept, centred on white (transparency composited on white), a black end frame, libx264 yuv420p;
# - stopmotion (3,000 x 320x240) and timelapse (300 x 1920x1080): pictoreel-cli --fast 25 --quality 75, against
#   the plain command people use for these, run in the pictures' folder:
#     ffmpeg -framerate 25 -pattern_type glob -i '*.png' -c:v libx264 -pix_fmt yuv420p
#   (every picture has the same size, so nothing is scaled, and FAST videos have no end frame);
# - phone (24 JPEG photos, 4032x3024 and 3024x4032, some turned by their Exif orientation): pictoreel-cli --slow 3
#   --quality 75 --size 1920x1080, against the plain command that makes a 1920x1080 video of them:
#     scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=white
#   with the black end frame (ffmpeg 5.1 does not turn a JPEG by its Exif orientation, so those frames differ).
# Both give the same stream: -crf 18 (quality 75), the profile, level and rate bounds of the frame size
# (VideoFormat::levelArguments) and the index at the front (-movflags +faststart).
# Beside them the floor: the encoder alone, with the same options, on the same frames already decoded into raw
# yuv420p in a file that is in the page cache (the reference command's frames; -f rawvideo -pix_fmt yuv420p -s WxH
# -framerate R -i frames.yuv): what no tool that hands frames to this encoder can beat.
# The three alternate (ABBA order) so that drift of the machine's load hits them alike.
# Prints the median wall time of each, the ratios to the plain command and to the floor, the peak resident memory of
# each, how alike the two videos are (frame count, size, PSNR), and the window figure: the longest time the event loop
# was kept from running during a run started from the window on the mixed set (bench/window-block.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
bench=${BENCH_DIR:-/tmp/pictoreel-bench}
build=${BUILD_DIR:-build}

./scripts/install-deps.sh >/dev/null
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTOREEL_BUILD_TESTS=OFF >/dev/null
fi
if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"; then
    echo "perf-bench.sh: $build is not a Release build; set BUILD_DIR to another folder" >&2
    exit 2
fi
cmake --build "$build" -j"$(nproc)" --target pictoreel-cli pictoreel-convert pictoreel-samplegen window-block >/dev/null
bin=$PWD/$build/bin
export QT_QPA_PLATFORM=offscreen
sets=${SETS:-mixed small stopmotion timelapse phone}
SETS="$sets" bench/make-sets.sh "$bin/pictoreel-samplegen" "$bench" 2>/dev/null

python3 - "$bench/black.png" <<'PY'
import struct, sys, zlib
w = h = 128
raw = b''.join(b'\x00' + b'\x00\x00\x00' * w for _ in range(h))
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
PY

ffmpeg -v error -y -i "$bench/black.png" -q:v 2 "$bench/black.jpg" </dev/null

# The stream's form for a frame size, as Pictoreel asks for it: the level that holds it (4.1 or 5.1) with half its
# rate as the bitrate and the buffer, and the index at the front.
stream_form() { # W H
    local mbs=$((($1 + 15) / 16 * (($2 + 15) / 16))) side=$(((($1 > $2 ? $1 : $2) + 15) / 16))
    if [ $mbs -le 8192 ] && [ $side -le 256 ]; then
        echo -profile:v high -level:v 4.1 -maxrate 31250k -bufsize 31250k -movflags +faststart
    elif [ $mbs -le 36864 ] && [ $side -le 543 ]; then
        echo -profile:v high -level:v 5.1 -maxrate 150000k -bufsize 150000k -movflags +faststart
    else
        echo -movflags +faststart
    fi
}

# Largest-area picture's size, made even (the earlier one on equal areas).
target_size() {
    local best=0 bw=0 bh=0 w h
    for f in "$1"/*.png; do
        IFS=x read -r w h < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$f")
        if [ $((w * h)) -gt $best ]; then best=$((w * h)); bw=$w; bh=$h; fi
    done
    echo $((bw / 2 * 2)) $((bh / 2 * 2))
}

# Peak resident memory (kB) of one process and, when given files for them, the highest of the converters and of the
# ffmpeg it runs (through sh): their high-water marks, read until the process ends. Only shell builtins and one sleep
# a fifth of a second: the watcher must not take the machine from the process it watches. The converters live as
# long as the run (each takes picture after picture), so their marks are read while they run.
hwm=0
read_hwm() { # pid -> $hwm, VmHWM in kB (0 when the process is gone)
    local key value unit
    hwm=0
    while read -r key value unit; do
        if [ "$key" = VmHWM: ]; then hwm=$value; fi
    done 2>/dev/null <"/proc/$1/status" || true
}
peak_of() { # pid [file for the encoder's peak] [file for the converters' peak]
    local pid=$1 peak=0 encoder=0 converter=0 child grandchild name task
    local -a children grandchildren more
    while kill -0 "$pid" 2>/dev/null; do
        read_hwm "$pid"
        if [ "$hwm" -gt "$peak" ]; then peak=$hwm; fi
        if [ -n "${2:-}" ]; then
            # Children of every thread: the converters are started from worker threads.
            children=()
            for task in /proc/"$pid"/task/*; do
                read -r -a more 2>/dev/null <"$task/children" || true
                children+=("${more[@]}")
                more=()
            done
            for child in "${children[@]}"; do
                grandchildren=()
                read -r -a grandchildren 2>/dev/null <"/proc/$child/task/$child/children" || true
                for grandchild in "$child" "${grandchildren[@]}"; do
                    read -r name 2>/dev/null <"/proc/$grandchild/comm" || continue
                    if [ "$name" = ffmpeg ]; then
                        read_hwm "$grandchild"
                        if [ "$hwm" -gt "$encoder" ]; then encoder=$hwm; fi
                    elif [ "$name" = pictoreel-conve ]; then
                        read_hwm "$grandchild"
                        if [ "$hwm" -gt "$converter" ]; then converter=$hwm; fi
                    fi
                done
            done
        fi
        sleep 0.2
    done
    if [ -n "${2:-}" ]; then echo "$encoder" >>"$2"; fi
    if [ -n "${3:-}" ]; then echo "$converter" >>"$3"; fi
    echo "$peak"
}


median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN {print a - b}'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "machine: $(nproc) cores, load average $(load) at the start"
for set in $sets; do
    dir=$bench/$set
    case $set in
        mixed | small | phone) fast=0 ;;
        stopmotion | timelapse) fast=1 ;;
        *) echo "perf-bench.sh: unknown set $set" >&2; exit 2 ;;
    esac
    ref=$bench/ref-$set
    rm -rf "$ref" && mkdir -p "$ref"
    ext=png
    if [ "$set" = phone ]; then
        ext=jpg W=1920 H=1080
        i=1
        for f in "$dir"/*.jpg "$bench/black.jpg"; do
            ln -s "$f" "$ref/$(printf %05d $i).jpg"
            i=$((i + 1))
        done
        mode=(--slow 3 --size 1920x1080)
    elif [ $fast = 0 ]; then
        read -r W H < <(target_size "$dir")
        i=1
        for f in "$dir"/*.png "$bench/black.png"; do
            ln -s "$f" "$ref/$(printf %05d $i).png"
            i=$((i + 1))
        done
        mode=(--slow 3)
    else
        IFS=x read -r W H < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x \
            "$(ls "$dir"/*.png | head -1)")
        mode=(--fast 25)
    fi
    read -r -a form < <(stream_form "$W" "$H")
    out=$bench/out-$set
    rm -rf "$out"
    mkdir -p "$out/p" "$out/r"
    work=$(mktemp -d)
    chmod 700 "$work"

    run_pictoreel() {
        local start pid
        start=$(now)
        TEMP=$work "$bin/pictoreel-cli" "${mode[@]}" --quality 75 --output-dir "$out/p" "$dir"/*."$ext" >/dev/null \
            2>"$out/p.log" &
        pid=$!
        peak_of $pid "$out/mem-e" "$out/mem-c" >>"$out/mem-p"
        wait $pid
        since "$start" >>"$out/times-p"
    }
    # The reference command's input and filters (it runs in the pictures' folder). SLOW: the filters are reset for
    # each picture size (ffmpeg's default), so every picture gets its own scale; the white background is the padded
    # picture itself made opaque white, so it needs no second source.
    if [ "$set" = phone ]; then
        source=(-f image2 -framerate 1/3 -i "$ref/%05d.jpg"
            -vf "scale=${W}:${H}:force_original_aspect_ratio=decrease,pad=${W}:${H}:(ow-iw)/2:(oh-ih)/2:color=white")
    elif [ $fast = 0 ]; then
        source=(-f image2 -framerate 1/3 -i "$ref/%05d.png"
            -filter_complex "[0:v]scale=${W}:${H}:force_original_aspect_ratio=decrease,format=rgba,pad=${W}:${H}:(ow-iw)/2:(oh-ih)/2:color=white,split[a][b];[a]lutrgb=r=255:g=255:b=255:a=255[bg];[bg][b]overlay=format=auto,format=yuv420p")
    else
        source=(-framerate 25 -pattern_type glob -i '*.png')
    fi
    run_reference() {
        local start
        start=$(now)
        (cd "$dir" && /usr/bin/time -f %M -o "$out/r.mem" ffmpeg -v error -y "${source[@]}" \
            -c:v libx264 -pix_fmt yuv420p -crf 18 "${form[@]}" "$out/r/video.mp4" </dev/null)
        since "$start" >>"$out/times-r"
        cat "$out/r.mem" >>"$out/mem-r"
    }
    # The floor's frames: the reference command's frames, decoded and brought to the frame once, as raw yuv420p, read
    # through the page cache at every run.
    rate=25
    if [ $fast = 0 ]; then rate=1/3; fi
    run_floor() {
        local start
        cat "$out/frames.yuv" >/dev/null
        start=$(now)
        ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s "${W}x${H}" -framerate "$rate" -i "$out/frames.yuv" \
            -c:v libx264 -pix_fmt yuv420p -crf 18 "${form[@]}" "$out/f/video.mp4" </dev/null
        since "$start" >>"$out/times-f"
    }
    mkdir -p "$out/f"
    : >"$out/times-f"
    : >"$out/times-p"
    : >"$out/times-r"
    : >"$out/mem-p"
    : >"$out/mem-r"
    : >"$out/mem-e"
    : >"$out/mem-c"
    load_before=$(load)
    for run in $(seq "$runs"); do
        if [ $((run % 2)) -eq 1 ]; then
            run_pictoreel
            run_reference
            if [ "$run" = 1 ]; then
                (cd "$dir" && ffmpeg -v error -y "${source[@]}" -f rawvideo -pix_fmt yuv420p "$out/frames.yuv" </dev/null)
            fi
            run_floor
        else
            run_floor
            run_reference
            run_pictoreel
        fi
    done
    load_after=$(load)
    pictures=$(ls "$dir"/*."$ext" | wc -l)
    rm -rf "$work"

    tp=$(median <"$out/times-p")
    tr=$(median <"$out/times-r")
    tf=$(median <"$out/times-f")
    rm -f "$out/frames.yuv"
    probe() { ffprobe -v error -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0:s=x "$1"; }
    shape_p=$(probe "$out/p/video.mp4")
    shape_r=$(probe "$out/r/video.mp4")
    # Luma PSNR of each frame of Pictoreel's video against the reference's: the lowest and the mean.
    ffmpeg -v error -i "$out/p/video.mp4" -i "$out/r/video.mp4" -lavfi "[0:v][1:v]psnr=stats_file=$out/psnr.txt" \
        -f null - </dev/null
    psnr=$(awk '{for (i = 1; i <= NF; i++) if ($i ~ /^psnr_y:/) {v = substr($i, 8); v = (v == "inf") ? 99 : v + 0;
                 s += v; n++; if (n == 1 || v < lo) lo = v}}
                END {printf "lowest %.1f dB, mean %.1f dB over %d frames", lo, s / n, n}' "$out/psnr.txt")
    mem_p=$(sort -n "$out/mem-p" | tail -1)
    mem_r=$(sort -n "$out/mem-r" | tail -1)
    mem_e=$(sort -n "$out/mem-e" | tail -1)
    mem_c=$(sort -n "$out/mem-c" | tail -1)
    jobs=$(nproc) # converters a run keeps going: one per core (ConverterPool::defaultJobs)
    printf '%-10s %4d pictures (%s) -> %sx%s; videos (WxHxframes): pictoreel %s, reference %s; luma PSNR %s\n' \
        "$set" "$pictures" "${mode[*]}" "$W" "$H" "$shape_p" "$shape_r" "$psnr"
    printf '           wall median of %d: pictoreel %.2f s, reference %.2f s, ratio %.2f   (pictoreel: %s; reference: %s)\n' \
        "$runs" "$tp" "$tr" "$(awk -v a="$tp" -v b="$tr" 'BEGIN {print a / b}')" \
        "$(awk '{printf "%s%.1f", (NR > 1 ? " " : ""), $1}' "$out/times-p")" \
        "$(awk '{printf "%s%.1f", (NR > 1 ? " " : ""), $1}' "$out/times-r")"
    printf '           floor (the encoder alone on decoded frames): %.2f s, pictoreel to the floor %.2f   (floor: %s)\n' \
        "$tf" "$(awk -v a="$tp" -v b="$tf" 'BEGIN {print a / b}')" \
        "$(awk '{printf "%s%.1f", (NR > 1 ? " " : ""), $1}' "$out/times-f")"
    printf '           peak memory: pictoreel-cli %d MB + %d x pictoreel-convert %d MB = %d MB; ffmpeg %d MB under pictoreel, %d MB as the reference\n' \
        $((mem_p / 1024)) "$jobs" $((mem_c / 1024)) $(((mem_p + jobs * mem_c) / 1024)) $((mem_e / 1024)) $((mem_r / 1024))
    printf '           load average: %s before, %s after\n' "$load_before" "$load_after"
done

if [[ " $sets " == *" mixed "* ]]; then
    "$PWD/$build/bench/window-block" "$bench/mixed" "$bin" 2>/dev/null
fi
echo "machine: load average $(load) at the end"
