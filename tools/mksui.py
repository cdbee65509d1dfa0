#!/usr/bin/env python3
"""Fixture writer for UI library files (.sui), UI images and "res.dat".

Usage: mksui.py DESCRIPTION.json OUTDIR     (DESCRIPTION "-" reads stdin)
       mksui.py --help

The description is one JSON object:

  {"files": {NAME: FILE, ...},           written under OUTDIR/NAME
   "resdat": {"name": "res.dat",         optional: packs some of the files
              "files": [NAME, ...]}}     into a resource database

FILE is one of:

  {"sui": LIBRARY}                       a UI library file
  {"png": IMAGE, "header": true, "kind": 7}
                                         a PNG, behind a 44-byte file header
                                         when "header" is true (kind default 7)
  {"pvr": IMAGE, "header": true, "kind": 10, "ccz": false}
                                         an uncompressed RGBA8888 PVR (legacy
                                         header), optionally inside a CCZ
  {"hex": "0a0b..", "header": false, "kind": 0}
                                         raw bytes

IMAGE: {"width": W, "height": H, "color": [R, G, B, A]} or with "quadrants":
[[tl], [tr], [bl], [br]] colours. "fake": true writes only the PNG header
chunk and an empty data chunk (a size no decoder should accept). With
"shapes" (and optionally "background") the picture is drawn by
tools/mkpicture.py (mkpicture.py --help lists the shapes; PNG only).

LIBRARY (every key optional):

  "dependencies": ["name", ...]          the LIBS list (strings as given)
  "textures":     [TEXTURE, ...]         the RESS chunk
  "elements":     [ELEMENT, ...]         the ELEM chunk
  "names":        [["name", index], ...] the NAME chunk
  "chunk_order":  ["RESS", "ELEM", "PAIN", "NAME", "RAW:0a0b"]
                  default: RESS, ELEM, NAME for those present; a tag may
                  repeat; "RAW:hex" writes bytes as they are.
  "corrupt":      {"body_size_delta": d, "kind": k, "magic": "SUX",
                   "flag": f, "libs": "LIBX", "deps_not_list": true,
                   "truncate": n, "elem_length_delta": d,
                   "name_length_delta": d, "elem_count": n,
                   "name_count": n}
                  switches for negative tests.

TEXTURE: {"format": F, "png"|"pvr"|"hex": ..., "declared_length": L}
  F is the format id (0 PNG, 2 PVR, 3 PVR in CCZ, ...); "declared_length"
  writes a length other than the bytes that follow.

ELEMENT: {"type": CODE, "props": {ID: VALUE, ...}, "frames": [FRAME, ...],
          "track": PAINTER, "indicators": {ID: INDICATOR}}
  Each property id takes the sio type the element kind gives it; a VALUE may
  be {"sio": "uint", "value": 5} to force a type, or {"raw_type": 16} for a
  bare type code without a map (for the negative tests "props" may then be
  any JSON value: {"not_map": 5}).
  "frames" fills id 23 of component kinds: FRAME is {"painters": [PAINTER]}
  or {"items": [...]} to write the frame's list as given (type codes and
  property maps alternating; a painter map is {"painter": PAINTER}).

PAINTER: {"type": CODE, "props": {ID: VALUE}}. Painters get alpha 255
  (id 12) and scale 1 (ids 8, 9), and label and text box painters a size
  (ids 26, 27: 100 x 20), unless the props set them.

INDICATOR: {"props": {ID: VALUE}, "painter": PAINTER}.

Property maps are written as pair maps with uint keys, in ascending id order.
"""
import json
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkpicture  # noqa: E402
import mkresdb  # noqa: E402
import sio  # noqa: E402

KIND_UI_LIBRARY = 2

# ---------------------------------------------------------------- id types

def merged(*tables):
    out = {}
    for t in tables:
        out.update(t)
    return out


COMMON = merged({1: "str", 2: "int", 3: "int", 4: "int", 5: "int", 6: "bool", 7: "bool"},
                {i: "str" for i in range(8, 17)})
COMPONENT = {18: "int", 19: "bool", 20: "int", 21: "bool", 22: "int", 23: "frames"}
PROGRESS = merged(COMPONENT, {25: "int", 26: "int", 28: "track"})
LIST = merged(COMPONENT, {25: "uchar", 26: "int", 27: "int", 28: "indicator", 29: "indicator",
                          30: "indicator", 31: "indicator", 32: "indicator", 33: "float", 34: "bool",
                          35: "uint", 36: "bool", 37: "uint", 38: "int", 39: "int", 40: "uint",
                          41: "uint", 42: "uint", 43: "bool", 44: "float"})
LABEL = {18: "str", 19: "float", 20: "bool", 21: "uint", 22: "uchar", 23: "uint", 24: "bool",
         25: "uint", 26: "float"}
ELEMENT_IDS = {
    1: {18: "ushort", 19: "int", 20: "int", 21: "int", 22: "int"},
    2: LABEL,
    3: {},
    4: PROGRESS,
    5: {18: "ushort", 19: "str"},
    6: COMPONENT,
    7: LIST,
    8: merged(LIST, {46: "int", 47: "int"}),
    9: COMPONENT,
    10: merged(LABEL, {28: "ushort", 29: "uchar", 30: "bool", 31: "uchar"}),
    11: {},
    12: {},
    13: COMPONENT,
    14: merged(PROGRESS, {30: "int"}),
    15: COMPONENT,
    17: merged(COMPONENT, {24: "uchar", 25: "uchar", 26: "float"}),
    18: {18: "int", 19: "int"},
}

PAINTER_COMMON = merged({0: "uchar", 1: "ushort", 2: "str", 5: "str", 6: "int", 7: "int", 8: "float",
                         9: "float", 10: "bool", 11: "bool", 12: "uchar", 13: "uchar", 14: "uchar"},
                        {i: "str" for i in range(15, 24)})
P_COMPONENT = {25: "bool", 26: "int", 27: "bool", 28: "int"}
P_LABEL = {25: "str", 26: "int", 27: "int"}
P_RECT = {25: "uint", 26: "uint", 27: "int", 28: "int"}
PAINTER_IDS = {
    1: {25: "bool", 26: "bool"},
    2: P_LABEL,
    3: {25: "int", 26: "int", 27: "int", 28: "int", 29: "int", 30: "uchar", 31: "uint"},
    4: merged(P_COMPONENT, {30: "int", 31: "int"}),
    5: {25: "int", 26: "int"},
    6: P_COMPONENT, 7: P_COMPONENT, 8: P_COMPONENT, 9: P_COMPONENT,
    10: P_LABEL,
    11: P_RECT, 12: P_RECT,
    13: P_COMPONENT,
    14: merged(P_COMPONENT, {30: "int", 31: "int"}),
    15: merged(P_COMPONENT, {30: "int", 31: "int"}),
    17: P_COMPONENT,
    18: {},
}

INDICATOR_IDS = {1: "uchar", 2: "bool", 3: "uchar", 4: "uchar", 5: "uint", 6: "int", 7: "uchar",
                 8: "uchar", 9: "uint", 10: "int", 11: "bool", 12: "int", 13: "int"}

SCALARS = {
    "bool": lambda v: sio.Bool(bool(v)), "char": sio.Char, "uchar": sio.UChar, "short": sio.Short,
    "ushort": sio.UShort, "int": sio.Int, "uint": sio.UInt, "float": sio.Float, "double": sio.Double,
    "int64": sio.Int64, "uint64": sio.UInt64, "long": sio.Long, "str": lambda v: sio.String(str(v)),
}


def typed(kind, value):
    """A sio value of the named kind; {"sio": type, "value": v} overrides."""
    if isinstance(value, dict) and "sio" in value:
        kind, value = value["sio"], value["value"]
        if kind == "list":
            return sio.List([from_json(v) for v in value])
    if kind not in SCALARS:
        raise ValueError("no scalar type %r" % kind)
    return SCALARS[kind](value)


def from_json(value):
    """Plain JSON as sio (typed dicts honoured)."""
    if isinstance(value, dict) and "sio" in value:
        return typed(value["sio"], value["value"])
    if isinstance(value, list):
        return sio.List([from_json(v) for v in value])
    return sio.from_python(value)


def pair_map(table, props, special=None):
    pairs = []
    for key in sorted(props, key=int):
        ident, value = int(key), props[key]
        kind = table.get(ident)
        if special and kind in special:
            encoded = special[kind](value)
        elif kind is None:
            encoded = from_json(value)
        else:
            encoded = typed(kind, value)
        pairs.append((sio.UInt(ident), encoded))
    return sio.Map(pairs)


def painter_props(painter):
    props = {str(k): v for k, v in painter.get("props", {}).items()}
    code = painter["type"]
    props.setdefault("12", 255)
    props.setdefault("8", 1.0)
    props.setdefault("9", 1.0)
    if code in (2, 10):
        props.setdefault("26", 100)
        props.setdefault("27", 20)
    return props


def painter_map(painter):
    table = merged(PAINTER_COMMON, PAINTER_IDS.get(painter["type"], {}))
    return pair_map(table, painter_props(painter))


def painter_pair(painter):
    """(type code, pair map) as two list items."""
    return [sio.Int(painter["type"]), painter_map(painter)]


def frame_map(frame):
    if "items" in frame:
        items = []
        for item in frame["items"]:
            items.append(painter_map(item["painter"]) if isinstance(item, dict) and "painter" in item
                         else from_json(item))
    else:
        items = []
        for painter in frame.get("painters", []):
            items.extend(painter_pair(painter))
    return sio.Map([(sio.UInt(25), sio.List(items))])


def indicator_map(indicator):
    pairs = pair_map(INDICATOR_IDS, indicator.get("props", {})).value
    if "painter" in indicator:
        pairs.append((sio.UInt(15), sio.List(painter_pair(indicator["painter"]))))
    return sio.Map(pairs)


def element_value(element):
    props = {str(k): v for k, v in element.get("props", {}).items()}
    if "not_map" in element:
        return from_json(element["not_map"])
    table = merged(COMMON, ELEMENT_IDS.get(element["type"], {}))
    special = {
        "frames": lambda frames: sio.List([frame_map(f) if isinstance(f, dict) else from_json(f) for f in frames]),
        "track": lambda painter: sio.List(painter_pair(painter)),
        "indicator": indicator_map,
    }
    if "frames" in element:
        props["23"] = element["frames"]
    if "track" in element:
        props["28"] = element["track"]
    for ident, indicator in element.get("indicators", {}).items():
        props[str(ident)] = indicator
    return pair_map(table, props, special)


# ---------------------------------------------------------------- images

def png_bytes(image):
    w, h = image["width"], image["height"]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    if "shapes" in image:
        return mkpicture.png_from_rows(w, h, mkpicture.draw(image))
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    if image.get("fake"):
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"")) + \
            chunk(b"IEND", b"")
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(pixel(image, x, y))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw))) + \
        chunk(b"IEND", b"")


def pixel(image, x, y):
    if "quadrants" in image:
        q = image["quadrants"]
        right = x >= image["width"] // 2
        bottom = y >= image["height"] // 2
        return bytes(q[2 * bottom + right])
    return bytes(image.get("color", [255, 255, 255, 255]))


def pvr_bytes(image):
    w, h = image["width"], image["height"]
    data = b"".join(pixel(image, x, y) for y in range(h) for x in range(w))
    header = struct.pack("<11I4sI", 52, h, w, 0, 0x12, len(data), 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000,
                         b"PVR!", 1)
    return header + data


def ccz_bytes(payload):
    return b"CCZ!" + struct.pack(">HHII", 0, 2, 0, len(payload)) + zlib.compress(payload, 9)


def image_file(spec):
    if "png" in spec:
        body, kind = png_bytes(spec["png"]), 7
    elif "pvr" in spec:
        body, kind = pvr_bytes(spec["pvr"]), 10
        if spec.get("ccz"):
            body, kind = ccz_bytes(body), 11
    else:
        body, kind = bytes.fromhex(spec.get("hex", "")), 0
    if spec.get("header"):
        body = mkresdb.file_header(len(body), spec.get("kind", kind)) + body
    return body


# ---------------------------------------------------------------- libraries

def ress_chunk(textures):
    out = bytearray(struct.pack("<H", len(textures)))
    for tex in textures:
        data = image_file({k: v for k, v in tex.items() if k != "header"})
        length = tex.get("declared_length", len(data))
        out += struct.pack("<BI", tex.get("format", 0), length) + data
    return b"RESS" + struct.pack("<I", len(out)) + bytes(out)


def elem_chunk(elements, corrupt):
    out = bytearray(sio.encode(sio.UInt(corrupt.get("elem_count", len(elements)))))
    for element in elements:
        out += sio.encode(sio.Int(element["type"]))
        out += sio.encode(element_value(element))
    length = len(out) + corrupt.get("elem_length_delta", 0)
    return b"ELEM" + struct.pack("<I", length) + bytes(out)


def name_chunk(names, corrupt):
    out = bytearray(struct.pack("<I", corrupt.get("name_count", len(names))))
    for name, index in names:
        text = name.encode("utf-8")
        out += struct.pack("<H", len(text)) + text + struct.pack("<H", index)
    length = len(out) + corrupt.get("name_length_delta", 0)
    return b"NAME" + struct.pack("<I", length) + bytes(out)


def library_bytes(lib):
    corrupt = lib.get("corrupt", {})
    body = bytearray()
    body += corrupt.get("magic", "SUI").encode("latin-1")
    body.append(corrupt.get("flag", 0))
    body += corrupt.get("libs", "LIBS").encode("latin-1")
    if corrupt.get("deps_not_list"):
        body += sio.encode(sio.UInt(0))
    else:
        body += sio.encode(sio.List([from_json(d) if not isinstance(d, str) else sio.String(d)
                                     for d in lib.get("dependencies", [])]))
    order = lib.get("chunk_order")
    if order is None:
        order = [tag for tag, key in (("RESS", "textures"), ("ELEM", "elements"), ("NAME", "names"))
                 if key in lib]
    for tag in order:
        if tag == "RESS":
            body += ress_chunk(lib.get("textures", []))
        elif tag == "ELEM":
            body += elem_chunk(lib.get("elements", []), corrupt)
        elif tag == "PAIN":
            body += b"PAIN"
        elif tag == "NAME":
            body += name_chunk(lib.get("names", []), corrupt)
        elif tag.startswith("RAW:"):
            body += bytes.fromhex(tag[4:])
        else:
            raise ValueError("unknown chunk %r" % tag)
    data = mkresdb.file_header(len(body) + corrupt.get("body_size_delta", 0),
                               corrupt.get("kind", KIND_UI_LIBRARY)) + bytes(body)
    if "truncate" in corrupt:
        data = data[:corrupt["truncate"]]
    return data


def file_bytes(spec):
    if "sui" in spec:
        return library_bytes(spec["sui"])
    return image_file(spec)


def build(desc, outdir):
    made = {}
    for name, spec in desc.get("files", {}).items():
        data = file_bytes(spec)
        made[name] = data
        path = os.path.join(outdir, name)
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    if "resdat" in desc:
        db = desc["resdat"]
        entries = [(name, made[name]) for name in db.get("files", [])]
        with open(os.path.join(outdir, db.get("name", "res.dat")), "wb") as f:
            f.write(mkresdb.pack_entries(entries))


def main(argv):
    if len(argv) != 3 or argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0 if len(argv) > 1 and argv[1] in ("-h", "--help") else 2
    text = sys.stdin.read() if argv[1] == "-" else open(argv[1]).read()
    build(json.loads(text), argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
