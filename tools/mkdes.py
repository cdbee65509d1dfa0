#!/usr/bin/env python3
"""Writer (and reader) of message-description files.

A description file declares named structures and modules; a module is a
named section of message ids (lower to upper, inclusive) holding messages,
and structures and messages are ordered field lists. The file is optionally
wrapped in the 44-byte container header (kind 3; mode 2 scrambles the body),
then holds the structure table followed by the module table in one of two
forms:

  records (binary form; integers little-endian, strings as a u16 byte
  length and the bytes, booleans as one byte):
    structure table  u32 count, structures
    structure        field table; name; note
    field table      u32 count, fields
    field            name; type name; type (u16); array mode (u16);
                     id (i32); flag (bool)
    module table     u32 count, modules
    module           name; lower id (u32); upper id (u32); u32 message
                     count; messages
    message          field table; name; message id (i32); flag (bool)

  sio (two sio lists, structures then modules; every element a map with
  int keys):
    structure  0 field list, 2 name, 3 note
    field      0 name, 1 type name, 2 type, 3 array mode, 4 id, 5 flag
    module     0 name, 1 lower id (uint), 2 upper id (uint), 3 message list
    message    0 field list, 2 name, 3 message id, 4 flag
  Integers are written as sio int values except the module's bounds (uint);
  readers take any integer's low 32 bits.

Input of "write" is JSON:

  {
    "structs": [
      {"name": "item", "note": "optional text", "fields": [
        {"name": "id", "type": "int", "id": 1},
        {"name": "tags", "type": "str", "array": true, "id": 2},
        {"name": "child", "struct": "item", "id": 3}
      ]}
    ],
    "modules": [
      {"name": "login", "lower": 100, "upper": 199, "messages": [
        {"name": "auth", "id": 100, "fields": [
          {"name": "user", "type": "str"}, {"name": "level", "type": "uchar"}
        ]}
      ]}
    ]
  }

Field keys: "name"; "type": a type name (bool char uchar short ushort int uint
float double int64 str) or a number (any code, written as given); "struct":
a structure name (type 224); "array": true for a list (mode 2) or a number
for a raw mode; "id" (default 0: give struct members distinct ids); "flag"
(default false); "type_name" (raw, overrides what "struct" sets). Messages
take "flag" (default true). Structures take "note" (default "").

Usage:
  mkdes.py write IN.json OUT [--form records|sio] [--container] [--mode 0|2]
                 [--key HEX]
  mkdes.py dump FILE [--form records|sio]     # JSON of a description file
As a module: build(desc, form), write_file(desc, path, form, container, mode,
key), parse(data, form).
"""
import argparse
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkresdb  # noqa: E402
import sio  # noqa: E402

TYPES = {
    "bool": 0x00, "char": 0x10, "uchar": 0x20, "short": 0x30, "ushort": 0x40,
    "int": 0x50, "uint": 0x60, "float": 0x70, "double": 0x80, "int64": 0x90,
    "str": 0xA0, "string": 0xA0, "struct": 0xE0,
}
TYPE_NAMES = {0x00: "bool", 0x10: "char", 0x20: "uchar", 0x30: "short", 0x40: "ushort",
              0x50: "int", 0x60: "uint", 0x70: "float", 0x80: "double", 0x90: "int64",
              0xA0: "str"}
STRUCT = 0xE0
ARRAY = 2


# ---------------------------------------------------------------- input

def _field(f):
    """A field dict of the JSON input in its stored form."""
    if not isinstance(f, dict) or "name" not in f:
        raise ValueError("a field needs a name: %r" % (f,))
    type_name = ""
    if "struct" in f:
        code, type_name = STRUCT, f["struct"]
    else:
        t = f.get("type", "int")
        code = t if isinstance(t, int) else TYPES.get(t)
        if code is None:
            raise ValueError("unknown type %r of field %r" % (t, f["name"]))
    type_name = f.get("type_name", type_name)
    array = f.get("array", 0)
    array = ARRAY if array is True else (0 if array is False else int(array))
    return {"name": f["name"], "type_name": type_name, "type": code, "array": array,
            "id": int(f.get("id", 0)), "flag": bool(f.get("flag", False))}


def normalise(desc):
    """The JSON input with every default filled in."""
    structs = [{"name": s["name"], "note": s.get("note", ""),
                "fields": [_field(f) for f in s.get("fields", [])]} for s in desc.get("structs", [])]
    modules = []
    for m in desc.get("modules", []):
        messages = [{"name": g["name"], "id": int(g["id"]), "flag": bool(g.get("flag", True)),
                     "fields": [_field(f) for f in g.get("fields", [])]} for g in m.get("messages", [])]
        modules.append({"name": m["name"], "lower": int(m["lower"]), "upper": int(m["upper"]),
                        "messages": messages})
    return {"structs": structs, "modules": modules}


# ---------------------------------------------------------------- records form

def _rstr(text):
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    if len(data) > 0xFFFF:
        raise ValueError("string longer than 65535 bytes")
    return struct.pack("<H", len(data)) + data


def _rfields(fields):
    out = struct.pack("<I", len(fields))
    for f in fields:
        out += (_rstr(f["name"]) + _rstr(f["type_name"]) +
                struct.pack("<HHi?", f["type"] & 0xFFFF, f["array"] & 0xFFFF, f["id"], f["flag"]))
    return out


def build_records(desc):
    out = struct.pack("<I", len(desc["structs"]))
    for s in desc["structs"]:
        out += _rfields(s["fields"]) + _rstr(s["name"]) + _rstr(s["note"])
    out += struct.pack("<I", len(desc["modules"]))
    for m in desc["modules"]:
        out += _rstr(m["name"]) + struct.pack("<III", m["lower"] & 0xFFFFFFFF, m["upper"] & 0xFFFFFFFF,
                                              len(m["messages"]))
        for g in m["messages"]:
            out += _rfields(g["fields"]) + _rstr(g["name"]) + struct.pack("<i?", g["id"], g["flag"])
    return out


# ---------------------------------------------------------------- sio form

def _s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >> 31 else v


def _sfields(fields):
    return sio.List([sio.Map([
        (sio.Int(0), sio.String(f["name"])), (sio.Int(1), sio.String(f["type_name"])),
        (sio.Int(2), sio.Int(_s32(f["type"]))), (sio.Int(3), sio.Int(_s32(f["array"]))),
        (sio.Int(4), sio.Int(_s32(f["id"]))), (sio.Int(5), sio.Bool(f["flag"]))]) for f in fields])


def build_sio(desc):
    structs = sio.List([sio.Map([
        (sio.Int(0), _sfields(s["fields"])), (sio.Int(2), sio.String(s["name"])),
        (sio.Int(3), sio.String(s["note"]))]) for s in desc["structs"]])
    modules = sio.List([sio.Map([
        (sio.Int(0), sio.String(m["name"])), (sio.Int(1), sio.UInt(m["lower"] & 0xFFFFFFFF)),
        (sio.Int(2), sio.UInt(m["upper"] & 0xFFFFFFFF)),
        (sio.Int(3), sio.List([sio.Map([
            (sio.Int(0), _sfields(g["fields"])), (sio.Int(2), sio.String(g["name"])),
            (sio.Int(3), sio.Int(_s32(g["id"]))), (sio.Int(4), sio.Bool(g["flag"]))])
            for g in m["messages"]]))]) for m in desc["modules"]])
    return sio.encode(structs) + sio.encode(modules)


def build(desc, form="records"):
    """The bytes of a description (JSON input form) without container."""
    desc = normalise(desc)
    if form == "records":
        return build_records(desc)
    if form == "sio":
        return build_sio(desc)
    raise ValueError("form must be records or sio")


def write_file(desc, path, form="records", container=False, mode=0, key=None):
    data = build(desc, form)
    if container or mode:
        data = mkresdb.make_container(data, kind=mkresdb.KIND_SCRIPT, mode=mode, key=key)
    with open(path, "wb") as f:
        f.write(data)
    return data


# ---------------------------------------------------------------- reading

class _Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        n = struct.calcsize(fmt)
        if self.pos + n > len(self.data):
            raise ValueError("truncated at byte %d" % self.pos)
        out = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += n
        return out

    def text(self):
        (n,) = self.take("<H")
        (raw,) = self.take("%ds" % n)
        return raw.decode("utf-8", "replace")


def _read_rfields(r):
    (count,) = r.take("<I")
    out = []
    for _ in range(count):
        name, type_name = r.text(), r.text()
        t, a, i, flag = r.take("<HHi?")
        out.append({"name": name, "type_name": type_name, "type": t, "array": a, "id": i, "flag": flag})
    return out


def _unwrap(data):
    """The body of a kind-3 container (unscrambled), else data itself."""
    if len(data) >= 45:
        size, version, body_size, kind, mode = struct.unpack_from("<HHIBB", data)
        if size == 44 and version == 1 and kind == 3 and body_size == len(data) - 44:
            body = data[44:]
            return mkresdb.scramble(body, data[12:28]) if mode == 2 else body
    return data


def _pairs(value):
    return {k.value & 0xFFFFFFFF: v for k, v in value.value} if value.tag == sio.MAP else {}


def _sval(pairs, key, default):
    v = pairs.get(key)
    if v is None:
        return default
    if v.tag == sio.STRING:
        return v.value.decode("utf-8", "replace")
    if v.tag == sio.BOOL:
        return v.value
    return v.value if isinstance(v.value, int) else default


def _read_sfields(v):
    out = []
    for f in (v.value if v is not None and v.tag == sio.LIST else []):
        p = _pairs(f)
        out.append({"name": _sval(p, 0, ""), "type_name": _sval(p, 1, ""), "type": _sval(p, 2, 0) & 0xFFFFFFFF,
                    "array": _sval(p, 3, 0) & 0xFFFFFFFF, "id": _s32(_sval(p, 4, 0)), "flag": bool(_sval(p, 5, False))})
    return out


def parse(data, form="records"):
    """A description file's bytes back to the normalised JSON form."""
    data = _unwrap(bytes(data))
    structs, modules = [], []
    if form == "records":
        r = _Reader(data)
        (count,) = r.take("<I")
        for _ in range(count):
            fields = _read_rfields(r)
            structs.append({"name": r.text(), "note": r.text(), "fields": fields})
        (count,) = r.take("<I")
        for _ in range(count):
            name = r.text()
            lower, upper, n = r.take("<III")
            messages = []
            for _ in range(n):
                fields = _read_rfields(r)
                gname = r.text()
                gid, flag = r.take("<i?")
                messages.append({"name": gname, "id": gid, "flag": flag, "fields": fields})
            modules.append({"name": name, "lower": lower, "upper": upper, "messages": messages})
        return {"structs": structs, "modules": modules}
    first, pos = sio.decode_from(data, 0)
    second, _ = sio.decode_from(data, pos)
    for s in first.value:
        p = _pairs(s)
        structs.append({"name": _sval(p, 2, ""), "note": _sval(p, 3, ""), "fields": _read_sfields(p.get(0))})
    for m in second.value:
        p = _pairs(m)
        messages = []
        for g in (p[3].value if 3 in p and p[3].tag == sio.LIST else []):
            q = _pairs(g)
            messages.append({"name": _sval(q, 2, ""), "id": _s32(_sval(q, 3, 0)), "flag": bool(_sval(q, 4, True)),
                             "fields": _read_sfields(q.get(0))})
        modules.append({"name": _sval(p, 0, ""), "lower": _sval(p, 1, 0) & 0xFFFFFFFF,
                        "upper": _sval(p, 2, 0) & 0xFFFFFFFF, "messages": messages})
    return {"structs": structs, "modules": modules}


# ---------------------------------------------------------------- command line

def main(argv=None):
    ap = argparse.ArgumentParser(
        prog="mkdes.py", description="Write and read message-description files (records or sio form).",
        epilog=__doc__[__doc__.index("Input of"):], formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    w = sub.add_parser("write", help="JSON description to a description file")
    w.add_argument("input", help="JSON file ('-' for standard input)")
    w.add_argument("output")
    w.add_argument("--form", choices=("records", "sio"), default="records")
    w.add_argument("--container", action="store_true", help="wrap in the 44-byte header (kind 3)")
    w.add_argument("--mode", type=int, choices=(0, 2), default=0, help="2: scrambled body (implies --container)")
    w.add_argument("--key", help="16-byte scramble key as 32 hex digits (default: MD5 of the body)")
    d = sub.add_parser("dump", help="a description file as JSON")
    d.add_argument("file")
    d.add_argument("--form", choices=("records", "sio"), default="records")
    args = ap.parse_args(argv)

    if args.cmd == "write":
        text = sys.stdin.read() if args.input == "-" else open(args.input, encoding="utf-8").read()
        key = bytes.fromhex(args.key) if args.key else None
        if key is not None and len(key) != 16:
            ap.error("--key needs 32 hex digits")
        write_file(json.loads(text), args.output, args.form, args.container, args.mode, key)
        return 0
    with open(args.file, "rb") as f:
        data = f.read()
    json.dump(parse(data, args.form), sys.stdout, indent=1)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
