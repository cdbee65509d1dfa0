#!/usr/bin/env python3
"""Codec of the sio typed value encoding: values, lists and maps.

Every value starts with one tag byte whose high nibble names its type:

    0x00 bool     0x10 char    0x20 uchar   0x30 short   0x40 ushort
    0x50 int      0x60 uint    0x70 float   0x80 double  0x90 int64
    0xA0 string   0xB0 bytes   0xC0 map     0xD0 list    0xE0 long
    0xF0 uint64

bool keeps its value in bit 0 of the low nibble. char .. uint use the low
nibble as a byte mask: bit k is set when byte k (little-endian) is non-zero,
and only those bytes follow. float and double carry their raw 4 / 8 bytes.
int64, uint64 and long (a 32-bit value in the 64-bit form) carry one mask
byte for all eight bytes, then the non-zero bytes. string and bytes carry
their length as a masked 32-bit integer in the low nibble, then the bytes.
map and list carry a blob: length and count as uint values, then count
values (count key/value pairs for a map) filling exactly length bytes.

Used as a module by the other tools:

    import sio
    data = sio.encode({"a": [1, 2]})          # plain Python values are typed
    data = sio.encode(sio.Map([(sio.UInt(1), sio.String("a"))]))
    value = sio.decode(data)                  # a sio.Value tree
    body = sio.encode_all([1, "two", sio.UShort(3)])   # a message body
    values = sio.decode_all(body)             # a concatenation of values
    value.to_python()                         # plain Python values again

Run it for the command line (see --help).
"""

import argparse
import json
import math
import random
import re
import struct
import sys

BOOL, CHAR, UCHAR, SHORT, USHORT, INT, UINT, FLOAT = 0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70
DOUBLE, INT64, STRING, BYTES, MAP, LIST, LONG, UINT64 = 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0

NAMES = {
    BOOL: "bool", CHAR: "char", UCHAR: "uchar", SHORT: "short", USHORT: "ushort",
    INT: "int", UINT: "uint", FLOAT: "float", DOUBLE: "double", INT64: "int64",
    STRING: "str", BYTES: "bytes", MAP: "map", LIST: "list", LONG: "long", UINT64: "uint64",
}
TAGS = {name: tag for tag, name in NAMES.items()}

# Integer types: (width in bytes, signed). long is a signed 32-bit value.
INTEGERS = {
    CHAR: (1, True), UCHAR: (1, False), SHORT: (2, True), USHORT: (2, False),
    INT: (4, True), UINT: (4, False), INT64: (8, True), UINT64: (8, False), LONG: (4, True),
}

# Containers nested deeper than this fail to read (the library's limit).
MAX_DEPTH = 64


class DecodeError(ValueError):
    """The bytes are not a well-formed sio value."""


def _check_int(tag, v):
    width, signed = INTEGERS[tag]
    lo, hi = (-(1 << (8 * width - 1)), (1 << (8 * width - 1)) - 1) if signed else (0, (1 << (8 * width)) - 1)
    if not isinstance(v, int) or isinstance(v, bool) or not lo <= v <= hi:
        raise ValueError("%s value out of range: %r" % (NAMES[tag], v))
    return v


def _to_signed(v, width):
    bits = 8 * width
    v &= (1 << bits) - 1
    return v - (1 << bits) if v >> (bits - 1) else v


class Value:
    """One typed value.

    value holds: bool for bool; int for the integer types; the raw bit pattern
    (int) for float and double (see .number); bytes for string and bytes; a
    list of Values for list; a list of (key, value) Value pairs for map.
    """

    __slots__ = ("tag", "value")

    def __init__(self, tag, value):
        if tag not in NAMES:
            raise ValueError("unknown tag 0x%02X" % tag)
        if tag == BOOL:
            value = bool(value)
        elif tag in INTEGERS:
            value = _check_int(tag, value)
        elif tag == FLOAT:
            if isinstance(value, float):
                value = struct.unpack("<I", struct.pack("<f", value))[0]
            elif not (isinstance(value, int) and 0 <= value < 1 << 32):
                raise ValueError("float needs a number or a 32-bit pattern")
        elif tag == DOUBLE:
            if isinstance(value, float):
                value = struct.unpack("<Q", struct.pack("<d", value))[0]
            elif not (isinstance(value, int) and 0 <= value < 1 << 64):
                raise ValueError("double needs a number or a 64-bit pattern")
        elif tag == STRING:
            value = value.encode("utf-8") if isinstance(value, str) else bytes(value)
        elif tag == BYTES:
            value = bytes(value)
        elif tag == LIST:
            value = [from_python(v) for v in value]
        elif tag == MAP:
            items = value.items() if isinstance(value, dict) else value
            value = [(from_python(k), from_python(v)) for k, v in items]
        self.tag = tag
        self.value = value

    @property
    def number(self):
        """The numeric value (floats decoded from their bit pattern)."""
        if self.tag == FLOAT:
            return struct.unpack("<f", struct.pack("<I", self.value))[0]
        if self.tag == DOUBLE:
            return struct.unpack("<d", struct.pack("<Q", self.value))[0]
        if self.tag == BOOL or self.tag in INTEGERS:
            return int(self.value)
        raise TypeError("%s is not a number" % NAMES[self.tag])

    def to_python(self):
        """Plain Python form: numbers, str (bytes when not UTF-8), bytes, list, dict."""
        if self.tag == BOOL:
            return self.value
        if self.tag in INTEGERS or self.tag in (FLOAT, DOUBLE):
            return self.number
        if self.tag == STRING:
            try:
                return self.value.decode("utf-8")
            except UnicodeDecodeError:
                return self.value
        if self.tag == BYTES:
            return self.value
        if self.tag == LIST:
            return [v.to_python() for v in self.value]
        out = {}
        for k, v in self.value:
            key = k.to_python()
            out[key if not isinstance(key, (list, dict)) else repr(key)] = v.to_python()
        return out

    def __eq__(self, other):
        return isinstance(other, Value) and self.tag == other.tag and self.value == other.value

    def __hash__(self):
        return hash((self.tag, repr(self.value)))

    def __repr__(self):
        return format_value(self)


def Bool(v): return Value(BOOL, v)
def Char(v): return Value(CHAR, v)
def UChar(v): return Value(UCHAR, v)
def Short(v): return Value(SHORT, v)
def UShort(v): return Value(USHORT, v)
def Int(v): return Value(INT, v)
def UInt(v): return Value(UINT, v)
def Float(v): return Value(FLOAT, float(v) if not isinstance(v, float) else v)
def Double(v): return Value(DOUBLE, float(v) if not isinstance(v, float) else v)
def Int64(v): return Value(INT64, v)
def UInt64(v): return Value(UINT64, v)
def Long(v): return Value(LONG, v)
def String(v): return Value(STRING, v)
def Bytes(v): return Value(BYTES, v)
def List(values=()): return Value(LIST, list(values))
def Map(pairs=()): return Value(MAP, pairs)


def from_python(obj):
    """Types a plain Python value: bool, int (int, then uint, int64, uint64 by
    range), float (double), str (UTF-8 string), bytes, list/tuple, dict."""
    if isinstance(obj, Value):
        return obj
    if isinstance(obj, bool):
        return Bool(obj)
    if isinstance(obj, int):
        for tag in (INT, UINT, INT64, UINT64):
            try:
                return Value(tag, obj)
            except ValueError:
                pass
        raise ValueError("integer out of range: %r" % obj)
    if isinstance(obj, float):
        return Double(obj)
    if isinstance(obj, str):
        return String(obj)
    if isinstance(obj, (bytes, bytearray)):
        return Bytes(obj)
    if isinstance(obj, (list, tuple)):
        return List(obj)
    if isinstance(obj, dict):
        return Map(obj)
    raise TypeError("cannot encode %r" % (obj,))


# ---------------------------------------------------------------- encoding

def _masked(code, v, width):
    mask, out = 0, bytearray()
    for k in range(width):
        b = (v >> (8 * k)) & 0xFF
        if b:
            mask |= 1 << k
            out.append(b)
    return bytes([code | mask]) + bytes(out)


def _wide(code, v):
    mask, out = 0, bytearray()
    for k in range(8):
        b = (v >> (8 * k)) & 0xFF
        if b:
            mask |= 1 << k
            out.append(b)
    return bytes([code, mask]) + bytes(out)


def encode_list_blob(values):
    """The bytes after a list's tag: length, count, then the values."""
    body = b"".join(encode(v) for v in values)
    return _masked(UINT, len(body), 4) + _masked(UINT, len(values), 4) + body


def encode_map_blob(pairs):
    """The bytes after a map's tag: length, count, then key/value pairs.
    pairs: a dict or a sequence of (key, value)."""
    items = list(pairs.items()) if isinstance(pairs, dict) else list(pairs)
    body = b"".join(encode(k) + encode(v) for k, v in items)
    return _masked(UINT, len(body), 4) + _masked(UINT, len(items), 4) + body


def encode(obj):
    """Encodes one value (a Value or a plain Python value) to bytes."""
    v = from_python(obj)
    t, x = v.tag, v.value
    if t == BOOL:
        return b"\x01" if x else b"\x00"
    if t in (INT64, UINT64):
        return _wide(t, x & (1 << 64) - 1)
    if t == LONG:
        return _wide(LONG, x & 0xFFFFFFFF)
    if t in INTEGERS:
        width = INTEGERS[t][0]
        return _masked(t, x & ((1 << (8 * width)) - 1), width)
    if t == FLOAT:
        return bytes([FLOAT]) + struct.pack("<I", x)
    if t == DOUBLE:
        return bytes([DOUBLE]) + struct.pack("<Q", x)
    if t in (STRING, BYTES):
        if len(x) > 0xFFFFFFFF:
            raise ValueError("too long")
        return _masked(t, len(x), 4) + x
    if t == LIST:
        return bytes([LIST]) + encode_list_blob(x)
    return bytes([MAP]) + encode_map_blob(x)


def encode_all(values):
    """Encodes a sequence of values one after another (a message body)."""
    return b"".join(encode(v) for v in values)


def write_uint(v, tag=UINT):
    """A 32-bit unsigned value as one masked integer under tag."""
    return _masked(tag, v & 0xFFFFFFFF, 4)


def write_int(v, tag=INT):
    """A 32-bit signed value as one masked integer under tag."""
    return _masked(tag, v & 0xFFFFFFFF, 4)


# ---------------------------------------------------------------- decoding

class _Cursor:
    __slots__ = ("data", "pos", "end")

    def __init__(self, data, pos, end):
        self.data, self.pos, self.end = data, pos, end

    def take(self, n):
        if n > self.end - self.pos:
            raise DecodeError("truncated at %d: %d bytes wanted, %d left" % (self.pos, n, self.end - self.pos))
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out


def _masked_bytes(cur, mask, width):
    """Reads the bytes a mask names (all or nothing) into a little-endian int."""
    places = [k for k in range(width) if mask >> k & 1]
    raw = cur.take(len(places))
    v = 0
    for k, b in zip(places, raw):
        v |= b << (8 * k)
    return v


def _read_scalar(cur, tag_byte):
    """Reads the rest of a non-container value; returns (tag, value)."""
    code, low = tag_byte & 0xF0, tag_byte & 0x0F
    if code == BOOL:
        return code, bool(low & 1)
    if code in (CHAR, UCHAR):
        v = cur.take(1)[0] if low & 1 else 0
        return code, _to_signed(v, 1) if code == CHAR else v
    if code in (SHORT, USHORT, INT, UINT):
        # Every mask bit names a byte, also above a 16-bit type's width
        # (those bytes are read and dropped); the value keeps its own width.
        v = _masked_bytes(cur, low, 4)
        width, signed = INTEGERS[code]
        v &= (1 << (8 * width)) - 1
        return code, _to_signed(v, width) if signed else v
    if code == FLOAT:
        return code, struct.unpack("<I", cur.take(4))[0]
    if code == DOUBLE:
        return code, struct.unpack("<Q", cur.take(8))[0]
    if code in (INT64, UINT64, LONG):
        mask = cur.take(1)[0]
        v = _masked_bytes(cur, mask, 8)
        if code == INT64:
            return code, _to_signed(v, 8)
        if code == LONG:
            return code, _to_signed(v, 4)
        return code, v
    if code in (STRING, BYTES):
        n = _masked_bytes(cur, low, 4)
        return code, bytes(cur.take(n))
    raise AssertionError(code)


def _read_header_int(cur):
    """One integer of a blob header: any integer type, low 32 bits used."""
    tag_byte = cur.take(1)[0]
    code = tag_byte & 0xF0
    if code != BOOL and code not in INTEGERS:
        raise DecodeError("blob header is not an integer (tag 0x%02X)" % tag_byte)
    _, v = _read_scalar(cur, tag_byte)
    return int(v) & 0xFFFFFFFF


def _read_blob(cur, depth, is_map):
    try:
        length = _read_header_int(cur)
        count = _read_header_int(cur)
    except DecodeError:
        if is_map:
            raise
        # A list whose header cannot be read is an empty list.
        return []
    body = _Cursor(cur.data, cur.pos, cur.pos + length)
    cur.take(length)
    items = []
    for _ in range(count):
        if is_map:
            k = _read_value(body, depth)
            v = _read_value(body, depth)
            items.append((k, v))
        else:
            items.append(_read_value(body, depth))
    return items


def _read_value(cur, depth=0):
    tag_byte = cur.take(1)[0]
    code = tag_byte & 0xF0
    if code in (MAP, LIST):
        if depth + 1 > MAX_DEPTH:
            raise DecodeError("nested deeper than %d" % MAX_DEPTH)
        v = Value(code, [])
        v.value = _read_blob(cur, depth + 1, code == MAP)
        return v
    tag, x = _read_scalar(cur, tag_byte)
    v = Value.__new__(Value)
    v.tag, v.value = tag, x
    return v


def decode_from(data, pos=0):
    """Reads one value at pos; returns (Value, position after it)."""
    cur = _Cursor(bytes(data), pos, len(data))
    v = _read_value(cur)
    return v, cur.pos


def decode(data):
    """Reads exactly one value filling data."""
    v, pos = decode_from(data)
    if pos != len(data):
        raise DecodeError("%d bytes left after the value" % (len(data) - pos))
    return v


def decode_all(data):
    """Reads a concatenation of values (a message body) to its end."""
    data, pos, out = bytes(data), 0, []
    while pos < len(data):
        v, pos = decode_from(data, pos)
        out.append(v)
    return out


def decode_list_blob(data):
    """Reads a list blob (the bytes after the tag); returns a list of Values."""
    cur = _Cursor(bytes(data), 0, len(data))
    return _read_blob(cur, 0, False)


def decode_map_blob(data):
    """Reads a map blob (the bytes after the tag); returns (key, value) pairs."""
    cur = _Cursor(bytes(data), 0, len(data))
    return _read_blob(cur, 0, True)


# ---------------------------------------------------------------- text forms

def _float_text(v):
    x = v.number
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return repr(x)


def format_value(v):
    """Readable typed form, accepted back by parse_value:
    uint(1), str("a"), bytes("0a1b"), list[...], map{k: v, ...}."""
    t = v.tag
    if t == BOOL:
        return "bool(%s)" % ("true" if v.value else "false")
    if t in INTEGERS:
        return "%s(%d)" % (NAMES[t], v.value)
    if t in (FLOAT, DOUBLE):
        return "%s(%s)" % (NAMES[t], _float_text(v))
    if t == STRING:
        try:
            return "str(%s)" % json.dumps(v.value.decode("utf-8"), ensure_ascii=False)
        except UnicodeDecodeError:
            return 'str(hex:"%s")' % v.value.hex()
    if t == BYTES:
        return 'bytes("%s")' % v.value.hex()
    if t == LIST:
        return "list[%s]" % ", ".join(format_value(x) for x in v.value)
    return "map{%s}" % ", ".join("%s: %s" % (format_value(k), format_value(x)) for k, x in v.value)


def canonical(v):
    """Exact machine form, used to compare decoders: floats as bit patterns,
    texts and bytes as hex, map pairs sorted."""
    t = v.tag
    if t == BOOL:
        return "bool:%d" % v.value
    if t in INTEGERS:
        return "%s:%d" % (NAMES[t], v.value)
    if t == FLOAT:
        return "float:%08x" % v.value
    if t == DOUBLE:
        return "double:%016x" % v.value
    if t in (STRING, BYTES):
        return "%s:%s" % (NAMES[t], v.value.hex())
    if t == LIST:
        return "list[%s]" % ",".join(canonical(x) for x in v.value)
    return "map{%s}" % ",".join(sorted("%s=%s" % (canonical(k), canonical(x)) for k, x in v.value))


_TOKEN = re.compile(r"""\s*(?:
    (?P<str>"(?:[^"\\]|\\.)*")
  | (?P<num>[-+]?(?:inf|nan|0x[0-9a-fA-F]+|(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?))
  | (?P<word>[A-Za-z_][A-Za-z0-9_]*:?)
  | (?P<punct>[\[\]{}(),:])
)""", re.X)


class _Parser:
    def __init__(self, text):
        self.tokens, pos = [], 0
        text = text.rstrip()
        while pos < len(text):
            m = _TOKEN.match(text, pos)
            if not m or m.end() == pos:
                raise ValueError("cannot read %r" % text[pos:pos + 20])
            kind = m.lastgroup
            self.tokens.append((kind, m.group(kind)))
            pos = m.end()
        self.i = 0

    def peek(self):
        return self.tokens[self.i] if self.i < len(self.tokens) else (None, None)

    def next(self):
        tok = self.peek()
        if tok[0] is None:
            raise ValueError("unexpected end of text")
        self.i += 1
        return tok

    def expect(self, punct):
        kind, text = self.next()
        if kind != "punct" or text != punct:
            raise ValueError("expected %r, got %r" % (punct, text))

    def number(self, text):
        t = text.lower()
        if t.lstrip("+-") in ("inf", "nan"):
            return float(t)
        if "0x" in t:
            return int(t, 16)
        if any(c in t for c in ".e") and not t.startswith("0x"):
            return float(t)
        return int(t)

    def scalar(self):
        kind, text = self.next()
        if kind == "num":
            return self.number(text)
        if kind == "str":
            return json.loads(text)
        if kind == "word" and text in ("true", "false"):
            return text == "true"
        if kind == "word" and text == "hex:":
            k2, t2 = self.next()
            if k2 != "str":
                raise ValueError("hex: needs a quoted hex string")
            return bytes.fromhex(json.loads(t2))
        raise ValueError("expected a scalar, got %r" % text)

    def sequence(self, close, item):
        out = []
        if self.peek() == ("punct", close):
            self.next()
            return out
        while True:
            out.append(item())
            kind, text = self.next()
            if (kind, text) == ("punct", close):
                return out
            if (kind, text) != ("punct", ","):
                raise ValueError("expected ',' or %r, got %r" % (close, text))

    def pair(self):
        k = self.value()
        self.expect(":")
        return (k, self.value())

    def value(self):
        kind, text = self.peek()
        if kind == "punct" and text == "[":
            self.next()
            return List(self.sequence("]", self.value))
        if kind == "punct" and text == "{":
            self.next()
            return Map(self.sequence("}", self.pair))
        if kind == "word" and text in ("list", "map"):
            self.next()
            return self.value() if self.peek()[1] in ("[", "{") else _fail("%s needs [ or {" % text)
        if kind == "word" and text in TAGS:
            self.next()
            tag = TAGS[text]
            self.expect("(")
            x = self.scalar()
            self.expect(")")
            if tag == BYTES and isinstance(x, str):
                x = bytes.fromhex(x)
            if tag in (FLOAT, DOUBLE):
                x = float(x)
            return Value(tag, x)
        return from_python(self.scalar())

    def parse(self):
        v = self.value()
        if self.peek()[0] is not None:
            raise ValueError("text left after the value: %r" % (self.peek()[1],))
        return v


def _fail(msg):
    raise ValueError(msg)


def parse_value(text):
    """Reads the readable form (format_value) or JSON-ish text: plain numbers,
    "strings", true/false, [lists] and {maps with any keys} are typed as
    from_python does; typed forms like uint(5), short(-1), float(1.5),
    str("x"), str(hex:"ff"), bytes("0a0b") pin the type."""
    return _Parser(text).parse()


# ---------------------------------------------------------------- random values

def random_value(rng, depth=0, max_depth=3):
    """A random value of any type (containers up to max_depth deep)."""
    kinds = [BOOL, CHAR, UCHAR, SHORT, USHORT, INT, UINT, FLOAT, DOUBLE, INT64, UINT64, LONG, STRING, BYTES]
    if depth < max_depth:
        kinds += [LIST, MAP]
    t = rng.choice(kinds)
    if t == BOOL:
        return Bool(rng.random() < 0.5)
    if t in INTEGERS:
        width, signed = INTEGERS[t]
        bits = 8 * width
        raw = rng.getrandbits(bits)
        # Favour values with zero bytes, which the masks omit.
        for k in range(width):
            if rng.random() < 0.4:
                raw &= ~(0xFF << (8 * k))
        return Value(t, _to_signed(raw, width) if signed else raw)
    if t == FLOAT:
        return Value(FLOAT, rng.getrandbits(32))
    if t == DOUBLE:
        return Value(DOUBLE, rng.getrandbits(64))
    if t in (STRING, BYTES):
        n = rng.choice([0, 1, 2, 5, 17, 300])
        data = bytes(rng.getrandbits(8) for _ in range(n))
        if t == STRING:
            data = data.replace(b"\0", b"x")
        return Value(t, data)
    n = rng.randint(0, 4)
    if t == LIST:
        return List([random_value(rng, depth + 1, max_depth) for _ in range(n)])
    pairs, seen = [], set()
    for _ in range(n):
        k = random_value(rng, max_depth, max_depth)  # scalar keys
        if k.tag in (FLOAT, DOUBLE) or k.tag == BYTES:
            continue  # keys that compare by identity or not at all
        key = canonical(k)
        if key in seen:
            continue
        seen.add(key)
        pairs.append((k, random_value(rng, depth + 1, max_depth)))
    return Map(pairs)


# ---------------------------------------------------------------- command line

def _read_hex(text):
    text = re.sub(r"\s+", "", text)
    if text.lower().startswith("0x"):
        text = text[2:]
    return bytes.fromhex(text)


def _lines(args):
    if args:
        return args
    return [line for line in sys.stdin.read().splitlines() if line.strip()]


def main(argv=None):
    ap = argparse.ArgumentParser(
        prog="sio.py",
        description="Encode and decode sio typed values, lists and maps.",
        epilog="""examples:
  sio.py encode '{"a": [1, 2.5, true]}'
  sio.py encode 'map{uint(1): str("a")}' --blob     # map blob without its C0 tag
  sio.py decode 'D0 61 03 61 02 61 01 01'
  sio.py decode --all 61 01 A1 01 61               # a message body: several values
  sio.py dump < hex-lines                            # canonical form per hex line
  sio.py random --seed 7 --count 100               # lines: hex TAB canonical""",
        formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)

    p = sub.add_parser("encode", help="value text to hex")
    p.add_argument("value", nargs="*", help="value text (default: standard input)")
    p.add_argument("--blob", action="store_true", help="write a map or list without its tag byte")

    p = sub.add_parser("decode", help="hex to readable value text")
    p.add_argument("hex", nargs="*", help="hex bytes, spaces allowed (default: standard input)")
    p.add_argument("--all", action="store_true", help="read a sequence of values to the end")
    p.add_argument("--blob", choices=["map", "list"], help="the bytes are a map or list blob without its tag")
    p.add_argument("--json", action="store_true", help="print plain JSON instead of typed text")

    p = sub.add_parser("dump", help="canonical form of each hex line (standard input or arguments)")
    p.add_argument("hex", nargs="*")

    p = sub.add_parser("random", help="random values: lines of hex TAB canonical form")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--count", type=int, default=100)
    p.add_argument("--depth", type=int, default=3)

    args = ap.parse_args(argv)
    try:
        if args.cmd == "encode":
            v = parse_value(" ".join(args.value) if args.value else sys.stdin.read())
            if args.blob:
                if v.tag not in (MAP, LIST):
                    raise ValueError("--blob needs a map or a list")
                data = encode(v)[1:]
            else:
                data = encode(v)
            print(data.hex())
        elif args.cmd == "decode":
            data = _read_hex(" ".join(args.hex) if args.hex else sys.stdin.read())
            if args.blob == "map":
                values = [Value(MAP, [])]
                values[0].value = decode_map_blob(data)
            elif args.blob == "list":
                values = [List(decode_list_blob(data))]
            elif args.all:
                values = decode_all(data)
            else:
                values = [decode(data)]
            for v in values:
                if args.json:
                    print(json.dumps(v.to_python(), default=lambda b: b.hex(), ensure_ascii=False))
                else:
                    print(format_value(v))
        elif args.cmd == "dump":
            for line in _lines(args.hex):
                try:
                    print(canonical(decode(_read_hex(line))))
                except DecodeError as e:
                    print("error: %s" % e)
        elif args.cmd == "random":
            rng = random.Random(args.seed)
            for _ in range(args.count):
                v = random_value(rng, 0, args.depth)
                print("%s\t%s" % (encode(v).hex(), canonical(v)))
    except (ValueError, TypeError) as e:
        print("sio.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
