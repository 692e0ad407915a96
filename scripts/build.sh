#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds Pictoreel into build/ (or the folder given as $1); further arguments go to the configure step.
# PICTOREEL_TARGETS (space-separated) builds only those targets and what they need; unset, everything is built
# (the tests included).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@"
targets=()
if [ -n "${PICTOREEL_TARGETS:-}" ]; then
    read -r -a names <<<"$PICTOREEL_TARGETS"
    targets=(--target "${names[@]}")
fi
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
