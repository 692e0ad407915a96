#!/bin/sh
# SPDX-License-Identifier: MIT
# What hostile pictures cost the converter: a PNG header for 10000 x 10000 16-bit RGBA followed by an 800 MiB hole,
# a JPEG header for 10000 x 10000 followed by a 1000 MiB hole (each a few kilobytes on disk), and a progressive JPEG
# of 20,000 scans (4096 x 4096). Prints each one's peak memory, time and the converter's answer.
# Usage: bench/hostile-files.sh BUILD_DIR
set -eu
build=${1:?build directory}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$dir" <<'PY'
import struct, sys, zlib
d = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(d + "/sparse.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 10000, 10000, 16, 6, 0, 0, 0)))
    f.truncate(f.tell() + (800 << 20))
with open(d + "/sparse.jpg", "wb") as f:
    f.write(b"\xff\xd8\xff\xdb" + struct.pack(">H", 67) + b"\x00" + b"\x01" * 64)
    f.write(b"\xff\xc0" + struct.pack(">HBHHB", 17, 8, 10000, 10000, 3) + b"\x01\x22\x00\x02\x11\x00\x03\x11\x00")
    f.truncate(f.tell() + (1000 << 20))
# 20,000 scans: the DC scan, then one AC band over and over, every block zero (runs of 16384 blocks: EOB14).
edge, scans = 4096, 20000
blocks = (edge // 8) ** 2
out = b"\xff\xd8\xff\xdb" + struct.pack(">H", 67) + b"\x00" + b"\x01" * 64
out += b"\xff\xc2" + struct.pack(">HBHHB", 11, 8, edge, edge, 1) + b"\x01\x11\x00"
for cls, sym in ((0x00, 0x00), (0x10, 0xE0)):
    out += b"\xff\xc4" + struct.pack(">H", 20) + bytes([cls, 1]) + bytes(15) + bytes([sym])
def sos(ss, se):
    return b"\xff\xda" + struct.pack(">HB", 8, 1) + bytes([1, 0, ss, se, 0])
def bits(n):
    return bytes(n // 8) + (bytes([0xFF >> (n % 8)]) if n % 8 else b"")
out += sos(0, 0) + bits(blocks)
ac = bits(((blocks + 16383) // 16384) * 15)
out += (sos(1, 63) + ac) * (scans - 1) + b"\xff\xd9"
open(d + "/scans.jpg", "wb").write(out)
PY
for name in sparse.png sparse.jpg scans.jpg; do
    status=0
    /usr/bin/time -v "$build/bin/pictoreel-convert" -out jpeg -truecolors -o "$dir/out.jpg" "$dir/$name" \
        >"$dir/err.txt" 2>&1 || status=$?
    printf '%s (%s bytes on disk, %s long): status %s, %s KB peak, %s\n' "$name" \
        "$(du -k "$dir/$name" | cut -f1)000" "$(stat -c %s "$dir/$name")" "$status" \
        "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/err.txt")" \
        "$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): /wall /p' "$dir/err.txt")"
    grep -v "^\s" "$dir/err.txt" | grep -v "Command being timed" | head -2
done
