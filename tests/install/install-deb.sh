#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the build with cpack, checks its control data, unpacks it with `dpkg -x` into
# a throw-away root and checks the unpacked copy the same way as an installed one.
# Usage: install-deb.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/installed-copy.sh
source "$here/installed-copy.sh"

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    fail "cpack -G DEB failed"
}
deb=$(compgen -G "$scratch/package/pictoreel_*.deb" | head -n1) || fail "cpack made no pictoreel_*.deb"

[ "$(dpkg-deb -f "$deb" Package)" = pictoreel ] || fail "the package is not named pictoreel"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libspng0 libturbojpeg0 libheif1 libwebp7 libtiff6 \
    ffmpeg fonts-liberation; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends does not name $needed"
done
# Every dependency is a real Debian package: this machine builds and runs Pictoreel, so it has them all.
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
    name=$(awk '{print $1}' <<<"$entry")
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
        fail "dependency $name is not an installed Debian package here"
done

# apt resolves the package's dependencies from this machine's archive and installed packages (a simulation
# changes nothing). A busy or missing package database is not the package's fault, so only unresolvable
# dependencies fail the test.
if command -v apt-get >/dev/null; then
    if ! apt-get install --simulate --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1; then
        if grep -Eq 'Unmet dependencies|is not installable|has no installation candidate' "$scratch/apt.log"; then
            cat "$scratch/apt.log" >&2
            fail "apt cannot satisfy the package's dependencies"
        fi
        echo "apt-get could not simulate the installation (not checked):"
        tail -n 3 "$scratch/apt.log"
    fi
fi

root=$scratch/root
dpkg -x "$deb" "$root"
mkdir "$scratch/checks"
check_installed_copy "$root/usr" "$scratch/checks"
echo "Debian package unpacked with dpkg -x: all checks passed"
