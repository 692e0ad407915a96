#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How long pictoreel-cli takes from a stop signal to its exit, on the mixed picture set.
#   bench/cancel-bench.sh [BUILD_DIR] [SIGNAL] [ROUNDS] [STAGE]
# STAGE is "encoding" (the default) or "sizing" (the frames being brought to one size: 21 of the 24 are redrawn to
# 3840x2160). Each round starts a run, waits until the encoder has reported 2 frames plus a second (or until the
# second frame is being sized), sends the signal, and prints the milliseconds until pictoreel-cli has exited, its
# exit status, and any ffmpeg or converter left over.
set -euo pipefail
build=${1:-build}
signal=${2:-INT}
rounds=${3:-3}
stage=${4:-encoding}
case "$stage" in
encoding) ready="Encoding: frame [2-9]"; pause=1 ;;
sizing) ready="Processing: image2\.jpg"; pause=0 ;;
*) echo "unknown stage $stage" >&2; exit 2 ;;
esac
bench=${BENCH_DIR:-/tmp/pictoreel-bench}
bin=$build/bin
cmake --build "$build" -j2 --target pictoreel-cli pictoreel-convert pictoreel-samplegen >/dev/null
bench/make-sets.sh "$bin/pictoreel-samplegen" "$bench" 2>/dev/null
work=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$work" "$out"' EXIT
for round in $(seq "$rounds"); do
    log="$work/cli.log"
    TEMP="$work" "$bin/pictoreel-cli" --fast 2 --output-dir "$out" "$bench"/mixed/*.png 2>"$log" &
    cli=$!
    # A run that ends (or fails) before it encodes would be waited for in vain.
    until grep -q "$ready" "$log" 2>/dev/null || ! kill -0 "$cli" 2>/dev/null; do sleep 0.02; done
    sleep "$pause"
    start=$(date +%s%N)
    kill -s "$signal" "$cli"
    status=0
    wait "$cli" || status=$?
    end=$(date +%s%N)
    left=$(pgrep -f "$work" || true)
    echo "round $round ($stage): SIG$signal to exit $(( (end - start) / 1000000 )) ms, exit $status, left over: ${left:-none}," \
         "work folder: $(ls -A "$work" | grep -v cli.log | tr '\n' ' ')"
done
