#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How long pictoreel-cli takes from a stop signal during encoding to its exit, on the mixed picture set.
#   bench/cancel-bench.sh [BUILD_DIR] [SIGNAL] [ROUNDS]
# Each round starts a run, waits until the encoder has reported 2 frames plus a second, sends the signal, and
# prints the milliseconds until pictoreel-cli has exited, its exit status, and any ffmpeg or converter left over.
set -euo pipefail
build=${1:-build}
signal=${2:-INT}
rounds=${3:-3}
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
    until grep -q "Encoding: frame [2-9]" "$log" 2>/dev/null || ! kill -0 "$cli" 2>/dev/null; do sleep 0.02; done
    sleep 1
    start=$(date +%s%N)
    kill -s "$signal" "$cli"
    status=0
    wait "$cli" || status=$?
    end=$(date +%s%N)
    left=$(pgrep -f "$work" || true)
    echo "round $round: SIG$signal to exit $(( (end - start) / 1000000 )) ms, exit $status, left over: ${left:-none}," \
         "work folder: $(ls -A "$work" | grep -v cli.log | tr '\n' ' ')"
done
