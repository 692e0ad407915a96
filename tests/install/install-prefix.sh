#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build with `cmake --install` into a throw-away prefix and checks the installed copy: its layout,
# the desktop files, a video made by the installed CLI from the installed samples, and the window's start.
# Usage: install-prefix.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/installed-copy.sh
source "$here/installed-copy.sh"

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || {
    cat "$scratch/install.log" >&2
    fail "cmake --install failed"
}
mkdir "$scratch/checks"
check_installed_copy "$prefix" "$scratch/checks"
echo "installed copy in a prefix: all checks passed"
