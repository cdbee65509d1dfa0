#!/usr/bin/env python3
"""A local update server for the resource updater's tests and benchmarks.

Listens on 127.0.0.1 on a free port (or --port), prints "PORT <n>" on the
first line of standard output, serves connections until --timeout seconds
have passed, then exits by itself.

Releases: --root DIR holds one folder per release, named by its version
number (DIR/3/, DIR/7/, ...). Every regular file below a release folder is a
file of that release (kind 1), named by its path relative to the folder
("ui/a.png"). A release folder may also hold:
  .delete    names to delete on the client (kind 3), one per line
  .methods   JSON object: file name -> "stored" | "zlib" | "lzma" | "lzma-unknown"
  .kinds     JSON object: file name -> kind number (default 1)
Names starting with "." are never files of a release. Files below DIR/named/
are served when asked for by key but never listed.

Protocol (8-byte frames: u32 id, u32 total length; bodies are sio values):
  0   heartbeat request, answered with a bodiless id 1
  971 version check (device, wanted version, fixed number, channel):
      answered by 975 (the file list: the newest record of each name among
      releases >= wanted; wanted 0 means every release), sent only when it
      has records, then 974 (newest version, record count)
  972 file request (key, device, offset): answered by 976 (key, block size,
      transfer id), 977 chunks (transfer id, offset, length, bytes) from the
      offset on, and 978 (key, 0, error 0). An unknown key gets 978 with
      error 2 and nothing else.

Blocks: u16 0, u32 body size, u32 unpacked size, u32 CRC-32 of the body,
u8 method (0 stored, 1 LZMA, 2 zlib), u8 flag (0 stored, 1 compressed),
u32 name length, the name, the raw MD5 of the name, the body. LZMA bodies
are the "alone" format with the plain size patched into the header
(lzma-unknown keeps the all-0xFF unknown size and its end marker).

Request log: --log FILE receives one JSON object per line for every package
received: {"t": ms since start, "conn": n, "id": id, "values": [...]} (the
decoded sio values; heartbeats have no values), plus {"event": "accept" |
"close", "conn": n} lines.

Faults (--fault, repeatable): KIND[:NAME][@COUNT] applies KIND to requests
for the file NAME (all files without it), the first COUNT times (always
without it). KIND is one of:
  wrong-key   976 carries the key of another name
  wrong-tid   977 chunks carry another transfer id
  gap         the second chunk is skipped (an offset gap)
  short       one chunk's byte array is shorter than its length value
  error       976, then 978 with error 7 and no data
  bad-crc     the block's CRC field is wrong
  bad-digest  the block carries the digest of another name
  close-mid   half the chunks, then the connection is closed
  rst         half the chunks, then the connection is reset
  silence     half the chunks, then nothing at all (heartbeats unanswered)
  huge        976 announces 0xF0000000 bytes, then the chunks
  slow        --slow-ms between chunks (heartbeats answered meanwhile)
  dup         the first chunk, then (after --slow-ms) other bytes at its
              offset, twice its length
  dup-first   other bytes at the first chunk's offset, then (after --slow-ms)
              the chunk itself
              (Other bytes: the chunk's bytes from its 65th on inverted, so
              the block's head stays readable and its CRC-32 tells.)
Requests that arrive during a transfer are served between its chunks; a new
file request ends the transfer in progress (no 978 for it).
Connection modes (--accept): serve (default), close (close after
--accept-delay ms), rst (reset after --accept-delay ms), silent (read, never
answer). --modes close,rst,... opens one more listener per mode and prints
"PORT <mode> <n>" for each after the first line.

Other: --error-reply "TEXT1|TEXT2" sends 973 (the two texts) before the
answer of every 971; --chunk N bytes per 977 (default 8192); --prebuild builds every block
at start; --check-lzma FILE builds an LZMA body of FILE, decodes it with
`xz --format=lzma -dc` and exits 0 when the bytes match.
"""

import argparse
import hashlib
import json
import lzma
import os
import select
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from netpeer import HEADER, frame, listen_on  # noqa: E402
import sio  # noqa: E402

METHODS = {"stored": 0, "lzma": 1, "lzma-unknown": 1, "zlib": 2}


def md5_hex(name):
    return hashlib.md5(name.encode("utf-8")).hexdigest()


def lzma_body(data, known_size=True, preset=1):
    body = bytearray(lzma.compress(data, format=lzma.FORMAT_ALONE, preset=preset))
    if known_size:
        body[5:13] = struct.pack("<Q", len(data))
    return bytes(body)


def garbled(piece):
    return piece[:64] + bytes(b ^ 0xFF for b in piece[64:])


def make_block(name, data, method="zlib", bad_crc=False, digest_name=None, preset=1):
    if method == "stored":
        body, flag = data, 0
    elif method == "zlib":
        body, flag = zlib.compress(data, 6), 1
    else:
        body, flag = lzma_body(data, method == "lzma", preset), 1
    crc = zlib.crc32(body) & 0xFFFFFFFF
    if bad_crc:
        crc ^= 0x5A5A5A5A
    raw_name = name.encode("utf-8")
    digest = hashlib.md5((digest_name if digest_name is not None else name).encode("utf-8")).digest()
    head = struct.pack("<HIIIBBI", 0, len(body), len(data), crc, METHODS[method], flag, len(raw_name))
    return head + raw_name + digest + body


class Release:
    def __init__(self, root, default_method):
        self.files = {}      # key -> (version, name, path, method, kind)
        self.versions = []   # (version, [records])
        if not root:
            return
        named = os.path.join(root, "named")
        if os.path.isdir(named):
            for dirpath, dirnames, filenames in os.walk(named):
                for fn in filenames:
                    path = os.path.join(dirpath, fn)
                    name = os.path.relpath(path, named).replace(os.sep, "/")
                    self.files[md5_hex(name)] = (0, name, path, default_method, 1)
        for entry in sorted(os.listdir(root), key=lambda s: (len(s), s)):
            folder = os.path.join(root, entry)
            if not entry.isdigit() or not os.path.isdir(folder):
                continue
            version = int(entry)
            methods = self._json(folder, ".methods")
            kinds = self._json(folder, ".kinds")
            records = []
            for dirpath, dirnames, filenames in os.walk(folder):
                dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
                for fn in sorted(filenames):
                    if fn.startswith("."):
                        continue
                    path = os.path.join(dirpath, fn)
                    name = os.path.relpath(path, folder).replace(os.sep, "/")
                    method = methods.get(name, default_method)
                    kind = int(kinds.get(name, 1))
                    records.append({"name": name, "kind": kind, "path": path, "method": method})
            delete = os.path.join(folder, ".delete")
            if os.path.exists(delete):
                with open(delete) as f:
                    for line in f:
                        records.append({"name": line.rstrip("\n"), "kind": 3, "path": None,
                                        "method": default_method})
            self.versions.append((version, records))
            for r in records:
                if r["kind"] != 3:
                    self.files[md5_hex(r["name"])] = (version, r["name"], r["path"], r["method"], r["kind"])

    @staticmethod
    def _json(folder, name):
        p = os.path.join(folder, name)
        if not os.path.exists(p):
            return {}
        with open(p) as f:
            return json.load(f)

    def newest(self):
        return self.versions[-1][0] if self.versions else 0

    def records_from(self, wanted):
        latest = {}
        order = []
        for version, records in self.versions:
            if wanted and version < wanted:
                continue
            for r in records:
                if r["name"] not in latest:
                    order.append(r["name"])
                latest[r["name"]] = (version, r)
        return [(latest[n][0], latest[n][1]) for n in order]


class Server:
    def __init__(self, args):
        self.args = args
        self.release = Release(args.root, args.method)
        self.blocks = {}
        self.block_lock = threading.Lock()
        self.log_lock = threading.Lock()
        self.log_file = open(args.log, "a") if args.log else None
        self.start = time.monotonic()
        self.deadline = self.start + args.timeout
        self.next_tid = 1
        self.conn_count = 0
        self.error_reply = args.error_reply.split("|", 1) if args.error_reply is not None else None
        if self.error_reply is not None and len(self.error_reply) < 2:
            self.error_reply.append("")
        self.faults = []
        for spec in args.fault:
            count = None
            if "@" in spec:
                spec, c = spec.rsplit("@", 1)
                count = int(c)
            kind, _, name = spec.partition(":")
            self.faults.append({"kind": kind, "name": name or None, "left": count})

    def log(self, obj):
        if not self.log_file:
            return
        obj = dict(obj)
        obj["t"] = int((time.monotonic() - self.start) * 1000)
        with self.log_lock:
            self.log_file.write(json.dumps(obj) + "\n")
            self.log_file.flush()

    def take_faults(self, name):
        out = set()
        with self.log_lock:
            for f in self.faults:
                if f["name"] not in (None, name):
                    continue
                if f["left"] is not None:
                    if f["left"] <= 0:
                        continue
                    f["left"] -= 1
                out.add(f["kind"])
        return out

    def block(self, key, faults):
        version, name, path, method, kind = self.release.files[key]
        variant = (key, "bad-crc" in faults, "bad-digest" in faults)
        with self.block_lock:
            if variant not in self.blocks:
                with open(path, "rb") as f:
                    data = f.read()
                self.blocks[variant] = make_block(name, data, method, variant[1],
                                                  name + "#other" if variant[2] else None, self.args.lzma_preset)
            return self.blocks[variant]

    def prebuild(self):
        for key in self.release.files:
            self.block(key, set())

    def new_tid(self):
        with self.log_lock:
            tid = self.next_tid
            self.next_tid += 1
            return tid


class Conn:
    def __init__(self, server, sock, number, mode="serve"):
        self.server = server
        self.mode = mode
        self.sock = sock
        self.number = number
        self.buf = b""
        self.silent = False
        self.pending = []

    def send(self, msg_id, values):
        if self.silent:
            return
        self.sock.sendall(frame(msg_id, sio.encode_all(values)))

    def packages(self):
        while len(self.buf) >= 8:
            msg_id, total = HEADER.unpack_from(self.buf)
            if total < 8 or len(self.buf) < total:
                return
            body = self.buf[8:total]
            self.buf = self.buf[total:]
            yield msg_id, body

    def run(self):
        args = self.server.args
        if self.mode == "close":
            time.sleep(args.accept_delay / 1000.0)
            return "close"
        if self.mode == "rst":
            time.sleep(args.accept_delay / 1000.0)
            return "rst"
        if self.mode == "silent":
            self.silent = True
        while time.monotonic() < self.server.deadline:
            while self.pending:
                values = self.pending.pop(0)
                result = self.file_request(values)
                if result:
                    return result
            if not self.read_some(0.05):
                return "gone"

    def pause(self, wait):
        """Waits the whole time between two chunks, serving what arrives
        meanwhile (a heartbeat does not cut it short); a queued file request
        ends it. False when the peer is gone."""
        until = time.monotonic() + wait
        while True:
            if not self.read_some(max(0.0, until - time.monotonic())):
                return False
            if self.pending or time.monotonic() >= until:
                return True

    def read_some(self, wait):
        """Reads what has arrived and handles it: heartbeats and version
        checks at once, file requests queued (a new file request also ends
        the transfer in progress). False when the peer is gone."""
        r, _, _ = select.select([self.sock], [], [], wait)
        if not r:
            return True
        try:
            data = self.sock.recv(65536)
        except OSError:
            return False
        if not data:
            return False
        self.buf += data
        for msg_id, body in self.packages():
            try:
                values = sio.decode_all(body)
            except Exception:  # a broken body is logged, not answered
                self.server.log({"conn": self.number, "id": msg_id, "error": "undecodable"})
                continue
            shown = []
            for v in values:
                x = v.to_python()
                shown.append(x.hex() if isinstance(x, bytes) else x)
            self.server.log({"conn": self.number, "id": msg_id, "values": shown})
            if self.silent:
                continue
            if msg_id == 0 and not body:
                self.sock.sendall(frame(1))
            elif msg_id == 971:
                self.check_op(values)
            elif msg_id == 972:
                self.pending.append(values)
        return True

    def check_op(self, values):
        if self.server.error_reply is not None:
            self.send(973, [sio.String(t) for t in self.server.error_reply])
        wanted = values[1].number if len(values) > 1 else 0
        records = self.server.release.records_from(wanted)
        items = []
        for version, r in records:
            size = 0
            if r["kind"] != 3:
                size = len(self.server.block(md5_hex(r["name"]), set()))
            items.append(sio.Map([(sio.Int(1), sio.UInt(version)), (sio.Int(2), sio.UChar(r["kind"])),
                                  (sio.Int(3), sio.String(r["name"])), (sio.Int(4), sio.UInt(size))]))
        if items:
            self.send(975, [sio.List(items)])
        self.send(974, [sio.UInt(self.server.release.newest()), sio.UInt(len(items))])

    def file_request(self, values):
        key = values[0].to_python() if values else ""
        offset = values[2].number if len(values) > 2 else 0
        if key not in self.server.release.files:
            self.send(978, [sio.String(key), sio.UInt(0), sio.UInt(2)])
            return None
        name = self.server.release.files[key][1]
        faults = self.server.take_faults(name)
        block = self.server.block(key, faults)
        tid = self.server.new_tid()
        info_key = md5_hex(name + "#other") if "wrong-key" in faults else key
        size = 0xF0000000 if "huge" in faults else len(block)
        self.send(976, [sio.String(info_key), sio.UInt(size), sio.UInt(tid)])
        if "error" in faults:
            self.send(978, [sio.String(key), sio.UInt(0), sio.UInt(7)])
            return None
        chunk = max(1, self.server.args.chunk)
        offsets = list(range(offset, len(block), chunk))
        half = len(offsets) // 2
        for i, at in enumerate(offsets):
            if i == half and faults & {"close-mid", "rst", "silence"}:
                if "silence" in faults:
                    self.silent = True
                    return None
                return "close" if "close-mid" in faults else "rst"
            if i == 1 and "gap" in faults:
                continue
            piece = block[at:at + chunk]
            length = len(piece)
            if i == 0 and "short" in faults and length > 1:
                piece = piece[:-1]
            send_tid = tid + 100000 if "wrong-tid" in faults else tid
            pause_s = self.server.args.slow_ms / 1000.0
            if i == 0 and "dup-first" in faults:
                self.send(977, [sio.UInt(send_tid), sio.UInt(at), sio.UInt(length), sio.Bytes(garbled(piece))])
                if not self.pause(pause_s):
                    return "gone"
            self.send(977, [sio.UInt(send_tid), sio.UInt(at), sio.UInt(length), sio.Bytes(piece)])
            if i == 0 and "dup" in faults:
                if not self.pause(pause_s):
                    return "gone"
                other = garbled(block[at:at + 2 * chunk])
                self.send(977, [sio.UInt(send_tid), sio.UInt(at), sio.UInt(len(other)), sio.Bytes(other)])
            # Requests that arrive meanwhile are served between chunks; a
            # new file request ends this transfer (the client moved on).
            wait = self.server.args.slow_ms / 1000.0 if "slow" in faults else 0
            if not self.pause(wait):
                return "gone"
            if self.pending:
                return None
        self.send(978, [sio.String(key), sio.UInt(0), sio.UInt(0)])
        return None


def handle(server, sock, number, mode):
    server.log({"event": "accept", "conn": number, "mode": mode})
    conn = Conn(server, sock, number, mode)
    try:
        result = conn.run()
    except OSError:
        result = "gone"
    if result == "rst":
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    elif result == "close":
        # An orderly close: closing a socket whose receive buffer still holds
        # bytes the client sent (a heartbeat, a request) makes the kernel send
        # a reset, and the client would lose chunks already on their way. So
        # end the sending side first and read what is left for a short while.
        try:
            sock.shutdown(socket.SHUT_WR)
            sock.settimeout(0.05)
            until = time.monotonic() + 1.0
            while time.monotonic() < until:
                try:
                    if not sock.recv(65536):
                        break
                except socket.timeout:
                    continue
        except OSError:
            pass
    server.log({"event": "close", "conn": number, "how": result})
    sock.close()


def check_lzma(path):
    with open(path, "rb") as f:
        data = f.read()
    body = lzma_body(data)
    out = subprocess.run(["xz", "--format=lzma", "-dc"], input=body, stdout=subprocess.PIPE, check=False)
    ok = out.returncode == 0 and out.stdout == data
    print("LZMA %s" % ("OK" if ok else "MISMATCH"))
    return 0 if ok else 1


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--root", default="", help="folder of release folders named by version")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--timeout", type=float, default=30.0, help="seconds before the server stops by itself")
    p.add_argument("--method", default="zlib", choices=sorted(METHODS), help="default body method")
    p.add_argument("--lzma-preset", type=int, default=1)
    p.add_argument("--chunk", type=int, default=8192, help="bytes per 977 chunk")
    p.add_argument("--log", default="", help="JSON-lines request log")
    p.add_argument("--fault", action="append", default=[], help="KIND[:NAME][@COUNT]")
    p.add_argument("--slow-ms", type=int, default=20)
    p.add_argument("--accept", default="serve", choices=["serve", "close", "rst", "silent"])
    p.add_argument("--accept-delay", type=int, default=100)
    p.add_argument("--modes", default="", help="more listeners, comma-separated connection modes; "
                   "each prints a line \"PORT <mode> <n>\" after the first")
    p.add_argument("--error-reply", default=None, help="TEXT1|TEXT2: a 973 error reply before every 971 answer")
    p.add_argument("--prebuild", action="store_true")
    p.add_argument("--check-lzma", default="", help="cross-check an LZMA body of FILE with xz")
    args = p.parse_args(argv)
    if args.check_lzma:
        return check_lzma(args.check_lzma)

    server = Server(args)
    if args.prebuild:
        server.prebuild()
    listeners = {}
    modes = [args.accept] + [m for m in args.modes.split(",") if m]
    lines = []
    for i, mode in enumerate(modes):
        listener = listen_on(args.port if i == 0 else 0)
        listeners[listener] = mode
        port = listener.getsockname()[1]
        lines.append("PORT %d" % port if i == 0 else "PORT %s %d" % (mode, port))
    print("\n".join(lines), flush=True)
    while time.monotonic() < server.deadline:
        r, _, _ = select.select(list(listeners), [], [], 0.1)
        for listener in r:
            sock, _ = listener.accept()
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            server.conn_count += 1
            t = threading.Thread(target=handle, args=(server, sock, server.conn_count, listeners[listener]),
                                 daemon=True)
            t.start()
    for listener in listeners:
        listener.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
