#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets that read configuration and
settings files, script containers, sio maps, compressed buffers, framed TCP
streams, update replies and blocks, received values for Lua, and raw images.

Each target's seeds go to <its library>/fuzz/corpus/<target>/. Compressed
data is made by Python's lzma (liblzma, the "lzma_alone" form of
`xz --format=lzma`) and zlib modules; sio values by tools/sio.py.

    python3 tools/make_fuzz_seeds.py [--root REPO]
"""

import argparse
import hashlib
import lzma
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sio  # noqa: E402


def lzma_alone(data, known_size=True):
    """LZMA "alone" stream: 5 property bytes, 8-byte plain size, stream.
    liblzma writes an unknown size (all 0xFF) and an end marker; a known
    size is put in its place (the end marker stays, which readers accept)."""
    out = lzma.compress(data, format=lzma.FORMAT_ALONE, filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}])
    if known_size:
        out = out[:5] + struct.pack("<Q", len(data)) + out[13:]
    return out


def key_of(name):
    return hashlib.md5(name.encode()).hexdigest()


def block(name, plain, method):
    """An update block: head, name, MD5 of the name, body."""
    if method == 0:
        body = plain
    elif method == 1:
        body = lzma_alone(plain)
    else:
        body = zlib.compress(plain, 9)
    head = struct.pack("<HIIIBBI", 0, len(body), len(plain), zlib.crc32(body) & 0xFFFFFFFF, method, 0,
                       len(name))
    return head + name.encode() + hashlib.md5(name.encode()).digest() + body


def reply(msg_id, values):
    """One reply of the update target's input: kind, 16-bit length, body."""
    body = sio.encode_all(values)
    return bytes([msg_id - 973]) + struct.pack("<H", len(body)) + body


def download(name, plain, method, transfer_id):
    b = block(name, plain, method)
    half = len(b) // 2
    return (reply(976, [key_of(name), sio.UInt(len(b)), sio.UInt(transfer_id)]) +
            reply(977, [sio.UInt(transfer_id), sio.UInt(0), sio.UInt(half), sio.Bytes(b[:half])]) +
            reply(977, [sio.UInt(transfer_id), sio.UInt(half), sio.UInt(len(b) - half), sio.Bytes(b[half:])]) +
            reply(978, [key_of(name), sio.UInt(0), sio.UInt(0)]))


def record(version, kind, name, size):
    return sio.Map([(sio.UInt(1), sio.UInt(version)), (sio.UInt(2), sio.UChar(kind)),
                    (sio.UInt(3), sio.String(name)), (sio.UInt(4), sio.UInt(size))])


def frame(msg_id, body=b""):
    return struct.pack("<II", msg_id, 8 + len(body)) + body


def container(body, mode=0, key=bytes(range(1, 17))):
    head = struct.pack("<HHIBB2s16s16s", 44, 1, len(body), 3, mode, b"\0\0", key, bytes(16))
    return head + body


def seeds():
    text = "sound=1\n[video]\nwidth = 960\nheight=640\r\n# comment\n; other\n[net]\nhost=127.0.0.1\nport=-12\n"
    yield "clib", "config", "groups", text.encode()
    yield "clib", "config", "bom", b"\xef\xbb\xbfname=value\n[g]\nk=v=w\n[]\nempty=\n"

    script = b"print('hello')\nreturn 1\n"
    yield "clib", "container", "plain", b"\x00" + container(script)
    yield "clib", "container", "scrambled", b"\x00" + container(script, mode=2)
    yield "clib", "container", "offset", b"\x03abc" + container(script, mode=2)
    yield "clib", "container", "no_container", b"\x00" + script

    yield "clib", "sio_map", "scalars", sio.encode_map_blob([
        (sio.UInt(1), sio.UInt(7)), (sio.String("name"), sio.String("x")), (sio.Int(-3), sio.Float(1.5)),
        (sio.UShort(4), sio.Short(-2)), (sio.Bool(True), sio.Double(2.25)), (sio.Int64(5), sio.UInt64(6))])
    yield "clib", "sio_map", "nested", sio.encode_map_blob([
        (sio.String("list"), sio.List([sio.UInt(1), sio.String("a")])),
        (sio.String("map"), sio.Map([(sio.UInt(1), sio.Bytes(b"\0\1"))]))])

    plain = b"resource bytes " * 40
    for method, name, data in ((1, "lzma_known", lzma_alone(plain)), (1, "lzma_unknown", lzma_alone(plain, False)),
                               (2, "zlib", zlib.compress(plain, 9))):
        size = len(plain) - 1  # the target adds 1
        yield "clib", "decompress", name, bytes([method]) + struct.pack("<I", size)[:3] + data

    yield "clib", "net_frame", "frames", frame(5, b"hello") + frame(0) + frame(1) + frame(7) + frame(9, b"x" * 300)
    yield "clib", "net_frame", "bad_length", frame(3, b"ab") + struct.pack("<II", 4, 7)
    yield "clib", "net_frame", "cut", frame(3, b"abc") + frame(4, b"defgh")[:9]

    yield "supdate", "update_reply", "downloads", (
        download("a.txt", b"first file\n", 0, 1) + download("d/b.txt", b"second " * 30, 1, 2) +
        download("d/c.bin", bytes(range(256)) * 3, 2, 3))
    yield "supdate", "update_reply", "version", (
        reply(974, [sio.UInt(3), sio.UInt(2)]) +
        reply(975, [sio.List([record(3, 1, "e.txt", 10), record(3, 3, "a.txt", 0), record(2, 1, "d/f.txt", 5)])]) +
        download("e.txt", b"0123456789", 0, 4) + reply(973, [sio.String("busy"), sio.String("later")]))
    yield "supdate", "update_reply", "failed_end", (
        reply(976, [key_of("a.txt"), sio.UInt(40), sio.UInt(9)]) + reply(978, [key_of("a.txt"), sio.UInt(0),
                                                                                sio.UInt(5)]))

    yield "supdate", "update_block", "stored", b"\x00" + block("a.txt", b"stored body", 0)
    yield "supdate", "update_block", "lzma", b"\x00" + block("b.txt", plain, 1)
    yield "supdate", "update_block", "zlib", b"\x00" + block("c.txt", plain, 2)
    yield "supdate", "update_block", "fix_all", b"\x07" + block("d.txt", plain, 2)[:-3] + b"xyz"

    values = [sio.Map([(sio.String("a"), sio.List([1, 2.5, "s"])), (sio.UInt(1), sio.Bool(True))]),
              sio.Int64(-5), sio.Bytes(b"\0\xff"), sio.UShort(9), sio.Long(-7), sio.Float(0.5)]
    yield "bindings", "sio_lua", "values", bytes([len(values) << 1]) + sio.encode_all(values)
    node = sio.Map([(sio.Int(1), sio.Int(4)), (sio.Int(4), sio.String("n")),
                    (sio.Int(2), sio.List([sio.Map([(sio.Int(1), sio.Int(5))])]))])
    body = [sio.Bool(True), sio.Char(-1), sio.UChar(200), sio.Short(-300), sio.UShort(60000), sio.Int(-70000),
            sio.UInt(4000000000), sio.Float(1.25), sio.Double(-2.5), sio.Int64(1 << 40), sio.String("text"),
            sio.List([sio.Double(1.0), sio.Double(2.0)]), node, sio.List([node])]
    yield "bindings", "sio_lua", "message", b"\x01" + sio.encode_all(body)

    pixels = bytes((x * 7 + y * 13) & 0xFF for y in range(3) for x in range(4 * 4))
    yield "engine", "image", "raw4x3", struct.pack("<HHB", 4, 3, 8) + pixels
    yield "engine", "image", "short", struct.pack("<HHB", 4, 4, 8) + pixels

    yield "app", "settings", "settings", (b"# client settings\nGAMECLIENT_LOG=stderr\n\n  GAMECLIENT_VIDEO=headless\r\n"
                                          b"GAMECLIENT_NET_RECV_CAP=4096\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = parser.parse_args()
    for lib, target, name, data in seeds():
        folder = os.path.join(args.root, lib, "fuzz", "corpus", target)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    # The image target also starts from the texture target's image files.
    tex = os.path.join(args.root, "engine", "fuzz", "corpus", "texture")
    for name in ("png", "jpg", "tif"):
        src = os.path.join(tex, name)
        if os.path.exists(src):
            with open(src, "rb") as f:
                data = f.read()[1:]
            with open(os.path.join(args.root, "engine", "fuzz", "corpus", "image", name), "wb") as f:
                f.write(b"\0\0\0\0\x08" + data)


if __name__ == "__main__":
    main()
