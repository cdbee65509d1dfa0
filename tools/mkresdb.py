#!/usr/bin/env python3
"""Fixture maker for the packed resource database "res.dat" and for the
44-byte file header container.

Commands:
  pack OUT [--dir FOLDER] [--file NAME=PATH[@OFFSET]]... [--index-first]
      Packs files into a resource database. --dir adds every file under
      FOLDER, named by its path relative to FOLDER with "/" separators, in
      sorted order; --file adds one file under NAME, optionally at an exact
      file offset (the gap before it is zero-filled). Entries are written in
      the order given (a later entry with the same name wins when read). The
      index goes after the data, or right after the header with --index-first.
  container IN OUT [--kind K] [--mode M] [--key HEX] [--version V]
      Writes IN's bytes as the body of a 44-byte file header (kind 3 by
      default). Mode 2 scrambles the body with the 16-byte key (32 hex
      digits; by default the MD5 of the body).
  uncontainer IN OUT
      Writes the body of a container, unscrambled when its mode is 2.
  list RESDAT [--name NAME]...
      Prints the index: key (hex), size, offset, and the name when one of the
      given names hashes to the key.

Also usable as a module: pack_entries(), make_container(), scramble(),
read_index().
"""
import argparse
import hashlib
import os
import struct
import sys

FILE_HEADER_SIZE = 44
DB_HEADER_SIZE = FILE_HEADER_SIZE + 48
RECORD_SIZE = 32
MAGIC = b"bigp"
KIND_SCRIPT = 3
KIND_DATABASE = 6
MODE_SCRAMBLED = 2


def file_header(body_size, kind, mode=0, key=b"\0" * 16, version=1, header_size=FILE_HEADER_SIZE):
    """The 44 header bytes: u16 header_size, u16 version, u32 body_size,
    u8 kind, u8 mode, 2 reserved, 16-byte key, 16 reserved."""
    if len(key) != 16:
        raise ValueError("the key must be 16 bytes")
    return struct.pack("<HHIBB2s16s16s", header_size, version, body_size, kind, mode,
                       b"\0\0", key, b"\0" * 16)


def scramble(data, key):
    """Word scramble of a body (its own inverse): word i of the little-endian
    32-bit words is complemented unless i % 4 == 0, then XORed with key word
    i % (len(key) // 4). Trailing bytes (len % 4) stay as they are."""
    key_words = struct.unpack("<%dI" % (len(key) // 4), key[: len(key) // 4 * 4])
    if len(data) < 4 or not key_words:
        return bytes(data)
    n = len(data) // 4
    words = struct.unpack_from("<%dI" % n, data)
    out = []
    for i, w in enumerate(words):
        if i % 4:
            w ^= 0xFFFFFFFF
        out.append(w ^ key_words[i % len(key_words)])
    return struct.pack("<%dI" % n, *out) + bytes(data[n * 4:])


def make_container(body, kind=KIND_SCRIPT, mode=0, key=None, version=1):
    """A file of one 44-byte header and body (scrambled for mode 2)."""
    body = bytes(body)
    if key is None:
        key = hashlib.md5(body).digest()
    stored = scramble(body, key) if mode == MODE_SCRAMBLED else body
    return file_header(len(stored), kind, mode, key, version) + stored


def name_key(name):
    """The 16-byte key of an entry: the MD5 of the name's bytes as spelled."""
    if isinstance(name, str):
        name = name.encode("utf-8")
    return hashlib.md5(name).digest()


def pack_entries(entries, index_first=False):
    """entries: (name, data) or (name, data, offset) in order; returns the
    database bytes. An offset places the entry at that file offset."""
    count = len(entries)
    index_size = count * RECORD_SIZE
    pos = DB_HEADER_SIZE + (index_size if index_first else 0)
    body = bytearray()  # everything after the database header
    records = []
    for entry in entries:
        name, data = entry[0], bytes(entry[1])
        offset = entry[2] if len(entry) > 2 and entry[2] is not None else pos
        if offset < pos:
            raise ValueError("entry %r at %d overlaps what comes before (%d)" % (name, offset, pos))
        if index_first:
            start = offset - DB_HEADER_SIZE - index_size
        else:
            start = offset - DB_HEADER_SIZE
        body.extend(b"\0" * (start - len(body)))
        body.extend(data)
        records.append(name_key(name) + struct.pack("<QQ", len(data), offset))
        pos = offset + len(data)
    index = b"".join(records)
    if index_first:
        index_offset = DB_HEADER_SIZE
        rest = index + bytes(body)
    else:
        index_offset = DB_HEADER_SIZE + len(body)
        rest = bytes(body) + index
    total = DB_HEADER_SIZE + len(rest)
    header = file_header(total - FILE_HEADER_SIZE, KIND_DATABASE)
    header += MAGIC + struct.pack("<IQQQQQ", 1, index_size, index_offset, count, 0, 0)
    return header + rest


def read_index(data):
    """(key bytes, size, offset) of every record of a database."""
    if len(data) < DB_HEADER_SIZE or data[44:48] != MAGIC:
        raise ValueError("not a resource database")
    _, index_size, index_offset, count, _, _ = struct.unpack_from("<IQQQQQ", data, 48)
    out = []
    for i in range(count):
        at = index_offset + i * RECORD_SIZE
        key = data[at:at + 16]
        size, offset = struct.unpack_from("<QQ", data, at + 16)
        out.append((key, size, offset))
    return out


def folder_entries(folder):
    out = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(root, f)
            name = os.path.relpath(path, folder).replace(os.sep, "/")
            out.append((name, path))
    out.sort()
    return out


def parse_file_arg(text):
    if "=" not in text:
        raise argparse.ArgumentTypeError("expected NAME=PATH[@OFFSET]: %r" % text)
    name, path = text.split("=", 1)
    offset = None
    if "@" in path:
        head, at = path.rsplit("@", 1)
        try:
            offset = int(at, 0)
            path = head
        except ValueError:
            pass  # an "@" that belongs to the path
    return name, path, offset


def cmd_pack(args):
    entries = []
    if args.dir:
        for name, path in folder_entries(args.dir):
            with open(path, "rb") as f:
                entries.append((name, f.read(), None))
    for name, path, offset in args.file or []:
        with open(path, "rb") as f:
            entries.append((name, f.read(), offset))
    data = pack_entries(entries, index_first=args.index_first)
    with open(args.out, "wb") as f:
        f.write(data)
    return 0


def cmd_container(args):
    with open(args.input, "rb") as f:
        body = f.read()
    key = bytes.fromhex(args.key) if args.key else None
    if key is not None and len(key) != 16:
        sys.stderr.write("mkresdb: the key must be 32 hex digits\n")
        return 2
    with open(args.out, "wb") as f:
        f.write(make_container(body, args.kind, args.mode, key, args.version))
    return 0


def cmd_uncontainer(args):
    with open(args.input, "rb") as f:
        data = f.read()
    if len(data) <= FILE_HEADER_SIZE:
        sys.stderr.write("mkresdb: too short for a container\n")
        return 1
    header_size, version, body_size, kind, mode = struct.unpack_from("<HHIBB", data)
    key = data[12:28]
    if header_size < FILE_HEADER_SIZE or header_size > len(data) or body_size != len(data) - header_size:
        sys.stderr.write("mkresdb: not a container\n")
        return 1
    body = data[header_size:]
    if mode == MODE_SCRAMBLED:
        body = scramble(body, key)
    with open(args.out, "wb") as f:
        f.write(body)
    return 0


def cmd_list(args):
    with open(args.resdat, "rb") as f:
        data = f.read()
    names = {name_key(n): n for n in args.name or []}
    for key, size, offset in read_index(data):
        print("%s %d %d %s" % (key.hex(), size, offset, names.get(key, "")))
    return 0


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                epilog=__doc__.split("\n\n", 1)[1],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="command", required=True)

    q = sub.add_parser("pack", help="pack files into a resource database")
    q.add_argument("out")
    q.add_argument("--dir", help="add every file under this folder")
    q.add_argument("--file", action="append", type=parse_file_arg, metavar="NAME=PATH[@OFFSET]",
                   help="add one file under NAME (repeatable)")
    q.add_argument("--index-first", action="store_true", help="put the index right after the header")
    q.set_defaults(run=cmd_pack)

    q = sub.add_parser("container", help="wrap a file in a 44-byte header")
    q.add_argument("input")
    q.add_argument("out")
    q.add_argument("--kind", type=int, default=KIND_SCRIPT)
    q.add_argument("--mode", type=int, default=0, help="2 scrambles the body")
    q.add_argument("--key", help="32 hex digits (default: MD5 of the body)")
    q.add_argument("--version", type=int, default=1)
    q.set_defaults(run=cmd_container)

    q = sub.add_parser("uncontainer", help="take the body out of a container")
    q.add_argument("input")
    q.add_argument("out")
    q.set_defaults(run=cmd_uncontainer)

    q = sub.add_parser("list", help="print a database's index")
    q.add_argument("resdat")
    q.add_argument("--name", action="append", help="a name to recognise (repeatable)")
    q.set_defaults(run=cmd_list)

    args = p.parse_args(argv)
    try:
        return args.run(args)
    except (OSError, ValueError) as e:
        sys.stderr.write("mkresdb: %s\n" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
