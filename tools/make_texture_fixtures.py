#!/usr/bin/env python3
"""Writes the small image and texture files the engine's image tests read.

Usage: make_texture_fixtures.py raw OUT.rgba     4x4 RGBA test pattern (raw bytes)
       make_texture_fixtures.py binary OUT.rgba  the same, alpha 0 below 128 else 255
       make_texture_fixtures.py solid OUT.ppm W H R G B  a solid PPM, left/right halves
       make_texture_fixtures.py textures OUTDIR  PVR and CCZ files (no Debian tool
                                                writes these formats)

The PVR files use the legacy 52-byte little-endian header; CCZ files are a
16-byte big-endian header ("CCZ!", compression type, version, reserved,
inflated length) followed by a zlib stream.
"""
import os
import struct
import sys
import zlib

# 4x4 RGBA, rows top first: distinct rows so orientation shows.
PATTERN = [
    [(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 64), (255, 255, 255, 0)],
    [(200, 100, 50, 128), (10, 20, 30, 255), (255, 255, 0, 255), (0, 255, 255, 255)],
    [(128, 128, 128, 255), (64, 0, 64, 255), (0, 0, 0, 255), (255, 0, 255, 200)],
    [(1, 2, 3, 255), (250, 240, 230, 255), (100, 100, 100, 0), (40, 80, 120, 160)],
]


def raw_pattern():
    return bytes(c for row in PATTERN for px in row for c in px)


def pvr_header(width, height, pixel_type, data_length, tag=b"PVR!"):
    return struct.pack("<11I4sI", 52, height, width, 0, pixel_type, data_length, 0, 0, 0, 0, 0, tag, 1)


def ccz(payload, version=2, ctype=0, declared=None):
    declared = len(payload) if declared is None else declared
    return b"CCZ!" + struct.pack(">HHII", ctype, version, 0, declared) + zlib.compress(payload, 9)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def textures(out):
    # A 4x4 RGBA8888 PVR with three levels (4x4, 2x2, 1x1), colours per level.
    levels = bytes([255, 0, 0, 255] * 16) + bytes([0, 255, 0, 255] * 4) + bytes([0, 0, 255, 255])
    pvr = pvr_header(4, 4, 0x12, len(levels)) + levels
    write(os.path.join(out, "rgba_mips.pvr"), pvr)
    write(os.path.join(out, "rgba_mips.pvr.ccz"), ccz(pvr))
    # The same PVR behind a 44-byte file header, as the UI library stores it.
    write(os.path.join(out, "prefixed.pvr"), bytes(range(44)) + pvr)
    # CCZ variants.
    write(os.path.join(out, "v3.ccz"), ccz(pvr, version=3))
    write(os.path.join(out, "type1.ccz"), ccz(pvr, ctype=1))
    write(os.path.join(out, "short.ccz"), ccz(pvr)[:10])
    write(os.path.join(out, "overstated.ccz"), ccz(pvr, declared=len(pvr) + 100))
    write(os.path.join(out, "understated.ccz"), ccz(pvr, declared=len(pvr) - 4))
    write(os.path.join(out, "huge.ccz"), ccz(b"x" * 64, declared=0xFFFFFFF0))
    # 44 bytes copied in front of an inflated CCZ block.
    write(os.path.join(out, "prefix44.ccz"), b"H" * 44 + ccz(pvr))


def main(argv):
    if len(argv) < 3 or argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0 if len(argv) > 1 and argv[1] in ("-h", "--help") else 2
    if argv[1] == "raw":
        write(argv[2], raw_pattern())
    elif argv[1] == "binary":
        write(argv[2], bytes(c if i % 4 != 3 else (255 if c >= 128 else 0)
                             for i, c in enumerate(raw_pattern())))
    elif argv[1] == "solid":
        w, h, r, g, b = (int(v) for v in argv[3:8])
        # Left half (r, g, b), right half its complement.
        row = bytes([r, g, b] * (w // 2) + [255 - r, 255 - g, 255 - b] * (w - w // 2))
        write(argv[2], b"P6\n%d %d\n255\n" % (w, h) + row * h)
    elif argv[1] == "textures":
        os.makedirs(argv[2], exist_ok=True)
        textures(argv[2])
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
