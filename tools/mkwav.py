#!/usr/bin/env python3
"""Writes a short sound as a 16-bit mono PCM WAV file: a sine tone that
fades out (the demo's click sound).

Usage: mkwav.py OUT.wav [--hz 1200] [--ms 60] [--rate 22050]
"""
import argparse
import math
import struct
import sys
import wave


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out")
    ap.add_argument("--hz", type=float, default=1200.0)
    ap.add_argument("--ms", type=int, default=60)
    ap.add_argument("--rate", type=int, default=22050)
    args = ap.parse_args(argv)
    count = args.rate * args.ms // 1000
    frames = bytearray()
    for i in range(count):
        fade = 1.0 - i / count
        frames += struct.pack("<h", int(12000 * fade * math.sin(2 * math.pi * args.hz * i / args.rate)))
    with wave.open(args.out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(args.rate)
        w.writeframes(bytes(frames))
    return 0


if __name__ == "__main__":
    sys.exit(main())
