#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package pictoreel_<version>_<architecture>.deb: a Release build without the tests in
# build-deb/ (or the folder given as $1), then cpack. Install the package with
#   sudo apt-get install ./build-deb/pictoreel_*.deb
# Needs: the build packages of scripts/install-deps.sh (dpkg-shlibdeps from dpkg-dev names the libraries).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTOREEL_BUILD_TESTS=OFF
cmake --build "$dir" -j"$(nproc)"
(cd "$dir" && cpack -G DEB)
for deb in "$dir"/pictoreel_*.deb; do
    echo "$deb"
    dpkg-deb -f "$deb" Package Version Architecture Depends
done
