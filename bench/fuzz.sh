#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes pictoreel-convert's decoders with libFuzzer.
#
#   bench/fuzz.sh [SECONDS] [extra libFuzzer options...]
#
# Builds the fuzz target with clang (-fsanitize=fuzzer,address,undefined) into build-fuzz beside the sources,
# seeds a fresh corpus with the PNG suite (corrupt x*.png files included) and a few BMP/JPEG pictures, and runs
# for SECONDS (default 60). Crash inputs land in build-fuzz/fuzz-artifacts/; copy any you fix into
# tests/convert/fuzz-regressions/ so that tst_convert keeps feeding them to the converter.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_TO_RUN="${1:-60}"
shift || true
BUILD="${PICTOREEL_FUZZ_BUILD:-$ROOT/build-fuzz}"
SUITE="${PICTOREEL_PNGSUITE:-$ROOT/../shared/testdata/pngsuite}"

if ! command -v clang >/dev/null 2>&1; then
    echo "fuzz.sh: clang is needed (apt-get install clang)" >&2
    exit 1
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DPICTOREEL_FUZZ=ON -DPICTOREEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target pictoreel-convert-fuzz -j2

CORPUS="$(mktemp -d "${TMPDIR:-/tmp}/pictoreel-fuzz-corpus.XXXXXX")"
trap 'rm -rf -- "$CORPUS"' EXIT
if [ -d "$SUITE" ]; then
    cp -- "$SUITE"/*.png "$CORPUS"/
fi
if [ -d "$ROOT/tests/convert/fuzz-regressions" ]; then
    cp -- "$ROOT"/tests/convert/fuzz-regressions/* "$CORPUS"/ 2>/dev/null || true
fi
# Small BMP, JPEG, WebP, TIFF, HEIC and AVIF seeds so the other decoders start from real structure.
if command -v convert >/dev/null 2>&1 && [ -f "$SUITE/basn2c08.png" ]; then
    convert "$SUITE/basn2c08.png" -type truecolor "BMP3:$CORPUS/seed24.bmp" 2>/dev/null || true
    convert "$SUITE/basn3p04.png" -type palette "BMP3:$CORPUS/seed4.bmp" 2>/dev/null || true
    convert "$SUITE/basn3p08.png" -compress RLE "BMP3:$CORPUS/seed-rle8.bmp" 2>/dev/null || true
    convert "$SUITE/basn2c08.png" -quality 80 "$CORPUS/seed.jpg" 2>/dev/null || true
    convert "$SUITE/basn2c08.png" -interlace plane "$CORPUS/seed-progressive.jpg" 2>/dev/null || true
    convert "$SUITE/basn0g08.png" -colorspace gray "$CORPUS/seed-grey.jpg" 2>/dev/null || true
    convert "$SUITE/basn2c08.png" -colorspace cmyk "$CORPUS/seed-cmyk.jpg" 2>/dev/null || true
    convert "$SUITE/basn2c08.png" -quality 80 "$CORPUS/seed-lossy.webp" 2>/dev/null || true
    convert "$SUITE/basn6a08.png" -define webp:lossless=true "$CORPUS/seed-lossless.webp" 2>/dev/null || true
    convert "$SUITE/basn2c08.png" -compress zip "$CORPUS/seed-zip.tiff" 2>/dev/null || true
    convert "$SUITE/basn2c16.png" -compress none "$CORPUS/seed-16bit.tiff" 2>/dev/null || true
    convert "$SUITE/basn2c08.png" -colorspace cmyk -compress lzw "$CORPUS/seed-cmyk.tiff" 2>/dev/null || true
    convert "$SUITE/basn2c08.png" -quality 50 "$CORPUS/seed.heic" 2>/dev/null || true
    convert "$SUITE/basn6a08.png" -quality 50 "$CORPUS/seed-alpha.avif" 2>/dev/null || true
fi

# libheif 1.15's AV1 plugin leaves 40 bytes of dav1d's behind when an item holds no data: not ours to fix, and it
# would stop every run at the first such input.
SUPPRESSIONS="$BUILD/lsan.supp"
echo "leak:libdav1d.so" >"$SUPPRESSIONS"
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

ARTIFACTS="$BUILD/fuzz-artifacts"
mkdir -p "$ARTIFACTS"
exec "$BUILD/bin/pictoreel-convert-fuzz" "$CORPUS" \
    -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$ARTIFACTS/" "$@"
