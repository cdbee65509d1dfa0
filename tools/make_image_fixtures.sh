#!/usr/bin/env bash
# Makes the image, texture and compressed files under engine/tests/fixtures/
# with real tools: ImageMagick's convert, cjpeg (libjpeg-turbo), tiffcp
# (libtiff), gzip, and python3 (zlib, struct) for PVR and CCZ files, which no
# Debian tool writes. The results are committed, so the tests need none of
# these tools. Usage: tools/make_image_fixtures.sh [--help]
set -euo pipefail
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,6p' "$0"
  exit 0
fi
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
img="$root/engine/tests/fixtures/images"
tex="$root/engine/tests/fixtures/textures"
bench="$root/engine/tests/fixtures/bench"
mkdir -p "$img" "$tex" "$bench"
# Prefer the real ImageMagick over any wrapper earlier in PATH.
CONVERT=/usr/bin/convert
[ -x "$CONVERT" ] || CONVERT="$(command -v convert)"
py="$here/make_texture_fixtures.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 "$py" raw "$work/pattern.rgba"
python3 "$py" binary "$work/binary.rgba"
# 16 grey levels, top row first.
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(0, 256, 16)))' > "$work/grey.gray"
# -strip leaves out time stamps, so the files come out the same each run.
raw=(-size 4x4 -depth 8)
strip=(-strip)

# PNG: RGBA, palette with transparency, grey, 16-bit, interlaced.
"$CONVERT" "${raw[@]}" "rgba:$work/pattern.rgba" "${strip[@]}" PNG32:"$img/rgba.png"
"$CONVERT" "${raw[@]}" "rgba:$work/binary.rgba" "${strip[@]}" -define png:color-type=3 -define png:bit-depth=8 PNG8:"$img/palette.png"
"$CONVERT" "${raw[@]}" "gray:$work/grey.gray" "${strip[@]}" -define png:color-type=0 -define png:bit-depth=8 PNG:"$img/grey.png"
"$CONVERT" "${raw[@]}" "rgba:$work/pattern.rgba" "${strip[@]}" -depth 16 PNG64:"$img/rgba16.png"
"$CONVERT" "${raw[@]}" "rgba:$work/pattern.rgba" "${strip[@]}" -interlace PNG PNG32:"$img/interlaced.png"
"$CONVERT" "${raw[@]}" "rgba:$work/pattern.rgba" "${strip[@]}" -alpha off PNG24:"$img/opaque.png"
# The same PNG behind a 44-byte file header.
{ head -c 44 /dev/zero | tr '\0' 'H'; cat "$img/rgba.png"; } > "$img/header44.png"

# JPEG: grey, progressive colour and baseline colour, 16x16 with a left and
# a right half.
python3 "$py" solid "$work/solid.ppm" 16 16 200 40 40
cjpeg -quality 95 -grayscale -outfile "$img/grey.jpg" "$work/solid.ppm"
cjpeg -quality 95 -progressive -outfile "$img/progressive.jpg" "$work/solid.ppm"
cjpeg -quality 95 -outfile "$img/baseline.jpg" "$work/solid.ppm"

# TIFF with alpha (LZW through libtiff's own tool) and without.
"$CONVERT" "${raw[@]}" "rgba:$work/pattern.rgba" -alpha on TIFF:"$work/rgba_raw.tif"
tiffcp -c lzw "$work/rgba_raw.tif" "$img/rgba.tif"
"$CONVERT" "${raw[@]}" "rgba:$work/pattern.rgba" -alpha off -compress none TIFF:"$img/rgb.tif"

# TGA: 32-bit, 24-bit, run-length 32-bit (bottom-left origin, as written).
"$CONVERT" "${raw[@]}" "rgba:$work/pattern.rgba" -compress none TGA:"$img/rgba32.tga"
"$CONVERT" "${raw[@]}" "rgba:$work/pattern.rgba" -alpha off -compress none TGA:"$img/rgb24.tga"
"$CONVERT" "${raw[@]}" "rgba:$work/pattern.rgba" -compress RLE TGA:"$img/rle32.tga"
"$CONVERT" -size 16x4 xc:'rgb(10,20,30)' -compress RLE TGA:"$img/rle_run.tga"

# PVR and CCZ; gzip around the reader's first request of 512 KiB.
python3 "$py" textures "$tex"
gzip -9 -n -c "$tex/rgba_mips.pvr" > "$tex/rgba_mips.pvr.gz"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(524288)))' > "$work/exact"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(524289)))' > "$work/plus1"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(1600000)))' > "$work/big"
gzip -9 -n -c "$work/exact" > "$tex/exact512k.gz"
gzip -9 -n -c "$work/plus1" > "$tex/plus1.gz"
gzip -9 -n -c "$work/big" > "$tex/big.gz"
gzip -9 -n -c "$work/big" | head -c 2000 > "$tex/truncated.gz"

# Benchmark inputs: 1024 x 1024 photo-like pictures.
"$CONVERT" -size 1024x1024 -seed 7 plasma:fractal -blur 0x2 -depth 8 -strip PNG24:"$bench/picture.png"
"$CONVERT" "$bench/picture.png" -strip -quality 85 JPEG:"$bench/picture.jpg"
# Fuzzer seeds: a selector byte (0 PVR, 1 CCZ, 2 TGA, 3 image file), then a file.
seeds="$root/engine/fuzz/corpus/texture"
mkdir -p "$seeds"
seed() { { printf "\\x$1"; cat "$2"; } > "$seeds/$3"; }
seed 00 "$tex/rgba_mips.pvr" pvr_rgba
seed 01 "$tex/rgba_mips.pvr.ccz" ccz_pvr
seed 02 "$img/rle32.tga" tga_rle
seed 02 "$img/rgb24.tga" tga_rgb
seed 03 "$img/rgba.png" png
seed 03 "$img/progressive.jpg" jpg
seed 03 "$img/rgba.tif" tif
ls -l "$img" "$tex" "$bench"
