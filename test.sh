#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs the whole test suite; then builds once more with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs the suite there too, without the install tests (they only repeat the
# packaging, which the sanitizers add nothing to). Prints how long each stage took; the exit status is non-zero
# when any stage failed.
#
#   PICTOREEL_BUILD_DIR   the normal build folder (default build)
#   PICTOREEL_ASAN_DIR    the sanitizer build folder (default build-asan)
#   PICTOREEL_SKIP_ASAN=1 leaves the sanitizer pass out
set -uo pipefail
cd "$(dirname "$0")"

build_dir=${PICTOREEL_BUILD_DIR:-build}
asan_dir=${PICTOREEL_ASAN_DIR:-build-asan}
jobs=$(nproc)
status=0
summary=()

# stage NAME COMMAND...: runs the command, notes its time and result.
stage() {
    local name=$1
    shift
    local start=$SECONDS
    echo "=== $name"
    "$@"
    local rc=$?
    local took=$((SECONDS - start))
    local result=ok
    if [ "$rc" -ne 0 ]; then
        result="FAILED (status $rc)"
        status=1
    fi
    summary+=("$(printf '%-16s %3dm%02ds  %s' "$name" $((took / 60)) $((took % 60)) "$result")")
    return "$rc"
}

report() {
    echo
    echo "=== Stage times"
    printf '%s\n' "${summary[@]}"
}
trap report EXIT

stage "dependencies" ./scripts/install-deps.sh || exit 1

if stage "build" ./scripts/build.sh "$build_dir"; then
    stage "ctest" ctest --test-dir "$build_dir" --output-on-failure -j"$jobs"
fi

if [ "${PICTOREEL_SKIP_ASAN:-0}" != 1 ]; then
    # The leak checker stays on: a leak in a test, pictoreel-cli or the converter fails the test concerned, as do
    # memory errors and undefined behaviour (the build stops at the first report).
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    if stage "build (asan)" ./scripts/build.sh "$asan_dir" -DPICTOREEL_SANITIZE=ON; then
        stage "ctest (asan)" ctest --test-dir "$asan_dir" --output-on-failure -j"$jobs" -LE install
    fi
fi

exit "$status"
