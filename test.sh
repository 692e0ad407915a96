#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs the whole test suite; then builds once more with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs the suite there too, without the install tests (they only repeat the
# packaging, which the sanitizers add nothing to); then builds the tests that run the engine's threads with
# ThreadSanitizer and runs those (ctest -L threads). Prints how long each stage took; the exit status is non-zero
# when any stage failed.
#
#   PICTOREEL_BUILD_DIR   the normal build folder (default build)
#   PICTOREEL_ASAN_DIR    the sanitizer build folder (default build-asan)
#   PICTOREEL_TSAN_DIR    the ThreadSanitizer build folder (default build-tsan)
#   PICTOREEL_SKIP_ASAN=1 leaves the AddressSanitizer pass out
#   PICTOREEL_SKIP_TSAN=1 leaves the ThreadSanitizer pass out
set -uo pipefail
cd "$(dirname "$0")"

build_dir=${PICTOREEL_BUILD_DIR:-build}
asan_dir=${PICTOREEL_ASAN_DIR:-build-asan}
tsan_dir=${PICTOREEL_TSAN_DIR:-build-tsan}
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
    export LSAN_OPTIONS="suppressions=$PWD/tests/asan/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    if stage "build (asan)" ./scripts/build.sh "$asan_dir" -DPICTOREEL_SANITIZE=ON; then
        stage "ctest (asan)" ctest --test-dir "$asan_dir" --output-on-failure -j"$jobs" -LE install
    fi
fi

if [ "${PICTOREEL_SKIP_TSAN:-0}" != 1 ]; then
    # Only the tests labelled threads and the programs they start are built: the rest runs no thread of ours.
    # The tests carry their ThreadSanitizer options (tests/CMakeLists.txt): a race stops the process at its first
    # report and fails the test; tests/tsan/suppressions.txt may name only what happens inside Qt or the system.
    tsan_build() {
        cmake -S . -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DPICTOREEL_TSAN=ON &&
            cmake --build "$tsan_dir" -j"$jobs" --target pictoreel_threads_tests
    }
    if stage "build (tsan)" tsan_build; then
        stage "ctest (tsan)" ctest --test-dir "$tsan_dir" --output-on-failure -j"$jobs" -L threads
    fi
fi

exit "$status"
