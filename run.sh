#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job: installs what is missing, builds, then opens Pictoreel's window when a display is
# available, or makes a demonstration video from the sample pictures otherwise.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# Only the programs it runs and what they read beside them (the converter, the sample pictures); ./test.sh builds the
# rest.
PICTOREEL_TARGETS="pictoreel pictoreel-cli pictoreel-convert pictoreel_resources" ./scripts/build.sh build

if [ -x build/bin/pictoreel ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    exec build/bin/pictoreel
fi

mkdir -p demo
video=$(build/bin/pictoreel-cli --slow 2 --quality 75 --output-dir demo build/bin/Samples/*.png)
echo "$video"
ffprobe -v error -select_streams v:0 -count_frames \
    -show_entries stream=width,height,nb_read_frames:format=duration,size -of default=nw=1 "$video" |
    awk -F= '{v[$1]=$2} END {printf "%s bytes, %sx%s, %s frames, %.1f s\n", v["size"], v["width"], v["height"], v["nb_read_frames"], v["duration"]}'
