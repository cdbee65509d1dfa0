#!/usr/bin/env python3
"""Writer of animation files (".sad") for tests, benchmarks and the demo.

File layout (little-endian, offsets from the start of the file):

    0   44  file header, kind 1 (see mkresdb.file_header)
    44   3  unused
    47   2  u16 origin x        49  2  u16 origin y        51  2  u16 unused
    53   1  u8 texture mode: 0 or 2 embedded byte ranges, 1 texture file names
    54   4  u32 table offset: gap between offset 58 and the tables
    58+table offset: the tables
      textures  i16 count; modes 0/2: u8 decode format, u32 start, u32 end
                (inclusive, both relative to offset 58); mode 1: u8 length,
                name bytes
      images    i16 count; u16 texture, u16 x, u16 y, u16 width, u16 height
      states    u16 count; u16 id, u16 interval ms, u8 frame count, per frame
                u8 layer count, per layer u16 image (65535 none), i16 x,
                i16 y, u32 z, u8 opacity
      factors   u16 count; u16 state id, u8 pair count, pairs (u8 factor,
                u8 frame)
    then the texture bytes (or, with "before", inside the table-offset gap),
    then the optional "CBB" click-bitmap trailer:
      "CBB", u32 block size (from the tag), u8 compressed, u8 click present,
      u8 pixel test, u8 scale divisor, u16 A + A click lists (u16 state,
      u8 m, m times: u8 n + n u16 region indexes), u16 B + B regions (u16
      bitmap, u16 x, u16 y), u16 C + C bitmaps (u16 w, u16 h, u32 offset),
      u32 L, [compressed: u32 unpacked length], L bytes of bit data.
    Bits are row-major, bit n = w*y + x, least significant bit first.

An animation is described by a dict (or a JSON file for the command line):

    {"origin": [ox, oy], "mode": 0, "table_offset": 0, "place": "after",
     "textures": [{"format": 0, "png": {"w": 8, "h": 8, "fill": [r, g, b, a],
                   "rects": [[x, y, w, h, [r, g, b, a]]], "text": "..."}},
                  {"format": 0, "data": "hex bytes"},
                  {"name": "a.png"}],                        # mode 1
     "images": [[texture, x, y, w, h]],
     "states": [{"id": 1, "interval": 100,
                 "frames": [[[image, x, y, z, opacity], ...], ...]}],
     "factors": [{"state": 1, "pairs": [[factor, frame], ...]}],
     "gap": "hex bytes between the texture bytes and the trailer",
     "click": {"compressed": false, "scale": 1,
               "lists": [{"state": 1, "frames": [[region, ...], ...]}],
               "regions": [[bitmap, x, y]],
               "bitmaps": [["#..", ".#."]],                  # ASCII grids
               "extra_bits": "hex bytes after the bitmaps' bits",
               "extra_zero_bytes": 0},                       # then zeros
     "corrupt": {...}}

"place": "before" puts the texture bytes in the table-offset gap (the gap
grows to hold them) instead of after the tables.

Corruption switches ("corrupt"), for the readers' negative tests:
    kind            header kind byte (default 1)
    body_size_delta added to the header's body size
    truncate_to     cut the file to this many bytes (header made to match)
    block_size      trailer block size as stored
    flags           [compressed, present, pixel] bytes as stored
    scale           scale divisor as stored
    bit_length      L as stored
    unpacked_length the compressed form's unpacked length as stored
    bitmap_offsets  list of stored bitmap offsets (replacing the computed)
    trailer_cut     keep only this many bytes of the trailer
    state_count     states count as stored
    trailer_tail    hex bytes appended after the trailer

Commands:
    mksad.py build DESC.json OUT.sad    one file from a description
    mksad.py many OUTDIR                files from a JSON object on standard
                                        input: {"relative/name.sad": desc}
    mksad.py demo ROOT                  the demo's "ani/eff/click.sad" under ROOT
    mksad.py bench OUT.sad [STATES FRAMES LAYERS]   a large file for benchmarks
"""
import argparse
import json
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkresdb  # noqa: E402  (the 44-byte file header)

KIND_ANIMATION = 1
TABLE_BASE = 58
NO_IMAGE = 0xFFFF


# ---------------------------------------------------------------------------
# PNG


def png_bytes(w, h, fill=(0, 0, 0, 0), rects=(), text=None):
    """An RGBA PNG of w x h pixels: fill, then each [x, y, w, h, colour]
    painted in order. text, when given, goes into a tEXt chunk."""
    rows = [[tuple(fill) for _ in range(w)] for _ in range(h)]
    for rx, ry, rw, rh, colour in rects:
        for y in range(max(0, ry), min(h, ry + rh)):
            for x in range(max(0, rx), min(w, rx + rw)):
                rows[y][x] = tuple(colour)
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    if text is not None:
        out += chunk(b"tEXt", b"Comment\0" + text.encode("latin-1"))
    return out + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def texture_bytes(tex):
    if "png" in tex:
        p = tex["png"]
        return png_bytes(p["w"], p["h"], p.get("fill", (0, 0, 0, 0)), p.get("rects", ()), p.get("text"))
    if "data" in tex:
        return bytes.fromhex(tex["data"]) if isinstance(tex["data"], str) else bytes(tex["data"])
    return b""


# ---------------------------------------------------------------------------
# Click bitmaps


def grid_bits(rows):
    """Packs an ASCII grid ('#' or 'X' set, anything else clear) into
    (width, height, bytes), bit n = width * y + x, least significant first."""
    h = len(rows)
    w = max((len(r) for r in rows), default=0)
    out = bytearray((w * h + 7) // 8)
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch in "#X":
                n = w * y + x
                out[n // 8] |= 1 << (n % 8)
    return w, h, bytes(out)


def trailer_bytes(click, corrupt):
    compressed = bool(click.get("compressed", False))
    flags = corrupt.get("flags", [1 if compressed else 0, 1, 1])
    scale = corrupt.get("scale", click.get("scale", 1))

    body = struct.pack("<H", len(click.get("lists", [])))
    for entry in click.get("lists", []):
        frames = entry["frames"]
        body += struct.pack("<HB", entry["state"], len(frames))
        for regions in frames:
            body += struct.pack("<B", len(regions)) + b"".join(struct.pack("<H", r) for r in regions)
    regions = click.get("regions", [])
    body += struct.pack("<H", len(regions)) + b"".join(struct.pack("<HHH", *r) for r in regions)

    bits = b""
    records = []
    for grid in click.get("bitmaps", []):
        w, h, data = grid_bits(grid)
        records.append((w, h, len(bits)))
        bits += data
    # Bit data past the last bitmap, stored (and packed) with the rest.
    extra = click.get("extra_bits", "")
    bits += bytes.fromhex(extra) if isinstance(extra, str) else bytes(extra)
    bits += b"\0" * click.get("extra_zero_bytes", 0)
    offsets = corrupt.get("bitmap_offsets")
    if offsets is not None:
        records = [(w, h, off) for (w, h, _), off in zip(records, offsets)]
    body += struct.pack("<H", len(records)) + b"".join(struct.pack("<HHI", *r) for r in records)

    stored = zlib.compress(bits, 9) if compressed else bits
    body += struct.pack("<I", corrupt.get("bit_length", len(stored)))
    if compressed:
        body += struct.pack("<I", corrupt.get("unpacked_length", len(bits)))
    body += stored

    head_size = 3 + 4 + 3 + 1  # tag, block size, three flags, scale
    block = corrupt.get("block_size", head_size + len(body))
    out = b"CBB" + struct.pack("<IBBBB", block, flags[0], flags[1], flags[2], scale) + body
    if "trailer_cut" in corrupt:
        out = out[: corrupt["trailer_cut"]]
    return out


# ---------------------------------------------------------------------------
# The file


def make_sad(desc):
    """The bytes of one animation file described by desc (see the module
    documentation)."""
    corrupt = desc.get("corrupt", {})
    mode = desc.get("mode", 0)
    ox, oy = desc.get("origin", (0, 0))
    place = desc.get("place", "after")
    textures = desc.get("textures", [])
    blobs = [texture_bytes(t) for t in textures]

    gap_bytes = b""
    table_offset = desc.get("table_offset", 0)
    ranges = []
    if place == "before":
        pos = 0
        for blob in blobs:
            ranges.append((pos, pos + len(blob) - 1))
            pos += len(blob)
        gap_bytes = b"".join(blobs)
        table_offset = max(table_offset, len(gap_bytes))
        gap_bytes += b"\0" * (table_offset - len(gap_bytes))
    else:
        gap_bytes = b"\0" * table_offset

    def tables(after_start):
        out = struct.pack("<h", len(textures))
        pos = after_start
        for i, tex in enumerate(textures):
            if mode == 1:
                name = tex.get("name", "").encode("utf-8")
                out += struct.pack("<B", len(name)) + name
                continue
            if place == "before":
                start, end = ranges[i]
            else:
                start, end = pos, pos + len(blobs[i]) - 1
                pos += len(blobs[i])
            start, end = tex.get("range", (start, end))
            out += struct.pack("<BII", tex.get("format", 0), start & 0xFFFFFFFF, end & 0xFFFFFFFF)
        images = desc.get("images", [])
        out += struct.pack("<h", len(images)) + b"".join(struct.pack("<HHHHH", *im) for im in images)
        states = desc.get("states", [])
        out += struct.pack("<H", corrupt.get("state_count", len(states)))
        for st in states:
            frames = st.get("frames", [])
            out += struct.pack("<HHB", st["id"], st.get("interval", 100), st.get("frame_count", len(frames)))
            for layers in frames:
                out += struct.pack("<B", len(layers))
                for image, x, y, z, opacity in layers:
                    out += struct.pack("<HhhIB", image, x, y, z, opacity)
        factors = desc.get("factors", [])
        out += struct.pack("<H", len(factors))
        for f in factors:
            out += struct.pack("<HB", f["state"], len(f["pairs"]))
            out += b"".join(struct.pack("<BB", a, b) for a, b in f["pairs"])
        return out

    # The texture ranges after the tables depend on the tables' length, which
    # does not depend on the ranges' values: measure once, then write.
    table_len = len(tables(0))
    after_start = table_offset + table_len
    body = tables(after_start)
    after = b"" if place == "before" or mode == 1 else b"".join(blobs)
    gap = desc.get("gap", "")
    after += bytes.fromhex(gap) if isinstance(gap, str) else bytes(gap)
    if "click" in desc:
        after += trailer_bytes(desc["click"], corrupt)
    after += bytes.fromhex(corrupt.get("trailer_tail", ""))

    fields = b"\0\0\0" + struct.pack("<HHHBI", ox, oy, 0, mode, table_offset)
    content = fields + gap_bytes + body + after
    if "truncate_to" in corrupt:
        content = content[: max(0, corrupt["truncate_to"] - mkresdb.FILE_HEADER_SIZE)]
    header = mkresdb.file_header(len(content) + corrupt.get("body_size_delta", 0), corrupt.get("kind", KIND_ANIMATION))
    return header + content


# ---------------------------------------------------------------------------
# The demo's click effect: a ring that widens and fades over four frames.


def click_effect():
    size = 64
    # One 256 x 64 texture holding four rings side by side.
    rects = []
    for i in range(4):
        r = 10 + i * 7
        cx, cy = i * size + size // 2, size // 2
        alpha = 255 - i * 55
        for y in range(size):
            for x in range(i * size, (i + 1) * size):
                d2 = (x - cx) ** 2 + (y - cy) ** 2
                if (r - 3) ** 2 <= d2 <= r ** 2:
                    rects.append([x, y, 1, 1, [255, 255, 220, alpha]])
    images = [[0, i * size, 0, size, size] for i in range(4)]
    return {
        "origin": [size // 2, size // 2],
        "mode": 0,
        "textures": [{"format": 0, "png": {"w": 4 * size, "h": size, "rects": rects}}],
        "images": images,
        "states": [{"id": 0, "interval": 60, "frames": [[[i, 0, 0, 0, 255]] for i in range(4)]}],
    }


def bench_animation(states, frames, layers):
    """states x frames x layers over one small texture of 16 images."""
    images = [[0, (i % 4) * 8, (i // 4) * 8, 8, 8] for i in range(16)]
    sts = []
    for s in range(states):
        fr = [[[(s + f + k) % 16, k * 3, f, k, 255] for k in range(layers)] for f in range(frames)]
        sts.append({"id": s, "interval": 50, "frames": fr})
    return {
        "origin": [16, 16],
        "textures": [{"format": 0, "png": {"w": 32, "h": 32, "fill": [200, 40, 40, 255]}}],
        "images": images,
        "states": sts,
        "factors": [{"state": s, "pairs": [[2, 0]]} for s in range(states)],
        "click": {"compressed": True, "scale": 2,
                  "lists": [{"state": s, "frames": [[0, 1] for _ in range(frames)]} for s in range(states)],
                  "regions": [[0, 0, 0], [1, 4, 4]],
                  "bitmaps": [["#" * 16] * 16, [".#" * 8] * 8]},
    }


def write(path, data):
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                epilog=__doc__.split("\n\n", 1)[1],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    b = sub.add_parser("build")
    b.add_argument("desc", help="JSON description ('-' for standard input)")
    b.add_argument("out")
    m = sub.add_parser("many")
    m.add_argument("outdir")
    d = sub.add_parser("demo")
    d.add_argument("root")
    g = sub.add_parser("bench")
    g.add_argument("out")
    g.add_argument("dims", nargs="*", type=int)
    args = p.parse_args(argv)

    if args.cmd == "build":
        text = sys.stdin.read() if args.desc == "-" else open(args.desc, encoding="utf-8").read()
        write(args.out, make_sad(json.loads(text)))
    elif args.cmd == "many":
        for name, desc in json.loads(sys.stdin.read()).items():
            write(os.path.join(args.outdir, name), make_sad(desc))
    elif args.cmd == "demo":
        write(os.path.join(args.root, "ani", "eff", "click.sad"), make_sad(click_effect()))
    else:
        dims = args.dims or [100, 20, 8]
        if len(dims) != 3:
            p.error("bench takes STATES FRAMES LAYERS")
        write(args.out, make_sad(bench_animation(*dims)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
