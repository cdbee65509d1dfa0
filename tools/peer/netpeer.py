#!/usr/bin/env python3
"""A scripted TCP peer for the client sessions' tests.

Listens on 127.0.0.1 on a port of its own choosing (or --port), prints
"PORT <n>" on the first line of standard output, serves --conns connections
with one scenario, then exits. Every run is bounded by --timeout seconds.

Package framing: an 8-byte header (u32 message id, u32 total length, both
little-endian; the total length counts the header) followed by the body.
A bodiless id 0 is a heartbeat request, answered with a bodiless id 1.

Scenarios (--serve):
  echo      echo every package back byte for byte; answer heartbeats
  raw       send --send HEX and --send-file bytes (in --chunk sized pieces, --gap ms apart), then
            read until the client closes; --close closes after sending,
            --rst resets the connection after sending
  eof       accept, then close at once
  rst       accept, wait for the first bytes, then reset the connection
  silent    read everything and never answer (heartbeats are recorded)
  nudge     as silent, but the first heartbeat request is answered with a
            bodiless package id 7 (data, not a heartbeat answer); a client's
            idle count starts again from there
  storm     send --count heartbeat requests in one write, then a package
            id 5; record how many answers (id 1) came back
  firehose  send --count packages of --size body bytes as fast as possible
  slow      read nothing for --delay ms, then read until the client closes
  sio       send package id 100 whose body is the sio values of --values
            (JSON list); answer every package id 101 with id 102 whose body is
            the JSON text of the sio values decoded from its body
--plan FILE serves one connection per entry of a JSON list of objects whose
keys are the long options above (serve, send, send_file, chunk, gap, close,
rst, count, size, delay, values, record), applied over the command line's.
--record FILE appends one line per received package:
  "<ms since accept> <id> <hex body>", and "END <bytes received>" at close.
"""

import argparse
import json
import os
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import sio  # noqa: E402

HEADER = struct.Struct("<II")


def listen_on(port, backlog=16):
    """A listening socket on 127.0.0.1:port (0: a free port). When the port
    cannot be had, one line on stderr says why and the peer exits with 2."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind(("127.0.0.1", port))
        listener.listen(backlog)
    except OSError as e:
        cannot_listen(port, e)
    return listener


def cannot_listen(port, error):
    """The line of a peer that cannot listen, then its exit."""
    print("%s: cannot listen on 127.0.0.1:%d: %s" % (os.path.basename(sys.argv[0]), port, error.strerror or error),
          file=sys.stderr, flush=True)
    sys.exit(2)


def frame(msg_id, body=b""):
    return HEADER.pack(msg_id, 8 + len(body)) + body


class Conn:
    def __init__(self, sock, args, deadline):
        self.sock = sock
        self.args = args
        self.deadline = deadline
        self.buf = b""
        self.start = time.monotonic()
        self.total = 0
        self.record = open(args.record, "a") if args.record else None

    def log(self, line):
        if self.record:
            self.record.write(line + "\n")
            self.record.flush()

    def recv_some(self, wait=0.05):
        """Reads what is there; None at EOF or error."""
        if time.monotonic() > self.deadline:
            return None
        r, _, _ = select.select([self.sock], [], [], wait)
        if not r:
            return b""
        try:
            data = self.sock.recv(65536)
        except OSError:
            return None
        if not data:
            return None
        self.total += len(data)
        self.buf += data
        return data

    def packages(self):
        """Complete packages taken from the buffer."""
        out = []
        while len(self.buf) >= 8:
            msg_id, total = HEADER.unpack_from(self.buf)
            if total < 8 or len(self.buf) < total:
                break
            body = self.buf[8:total]
            self.buf = self.buf[total:]
            ms = int((time.monotonic() - self.start) * 1000)
            self.log("%d %d %s" % (ms, msg_id, body.hex()))
            out.append((msg_id, body))
        return out

    def send(self, data):
        self.sock.sendall(data)

    def finish(self):
        self.log("END %d" % self.total)
        if self.record:
            self.record.close()

    def reset(self):
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.sock.close()


def serve(conn, args):
    mode = args.serve
    if mode == "eof":
        return
    if mode == "rst":
        # Reset once the client has sent something, so that its connect
        # has certainly completed.
        while conn.total == 0:
            if conn.recv_some() is None:
                break
        conn.reset()
        return "reset"
    if mode == "raw":
        data = bytes.fromhex(args.send) if args.send else b""
        if args.send_file:
            with open(args.send_file, "rb") as f:
                data += f.read()
        step = args.chunk if args.chunk > 0 else max(1, len(data))
        for i in range(0, len(data), step):
            conn.send(data[i:i + step])
            if args.gap:
                time.sleep(args.gap / 1000.0)
        if args.rst:
            conn.reset()
            return "reset"
        if args.close:
            return
    if mode == "storm":
        conn.send(frame(0) * args.count + frame(5))
    if mode == "firehose":
        body = bytes(i & 0xFF for i in range(args.size))
        for i in range(args.count):
            try:
                conn.send(frame(1000 + (i & 0xFFFF), body))
            except OSError:
                return
            if time.monotonic() > conn.deadline:
                return
        # Stay until the client closes.
    if mode == "slow":
        time.sleep(args.delay / 1000.0)
    nudged = False
    if mode == "sio":
        values = [sio.from_python(v) for v in json.loads(args.values)]
        conn.send(frame(100, b"".join(sio.encode(v) for v in values)))
    answers = 0
    while True:
        got = conn.recv_some()
        if got is None:
            break
        for msg_id, body in conn.packages():
            if mode == "echo":
                if msg_id == 0 and not body:
                    conn.send(frame(1))
                else:
                    conn.send(frame(msg_id, body))
            elif mode == "nudge" and msg_id == 0 and not body and not nudged:
                conn.send(frame(7))
                nudged = True
            elif mode == "storm" and msg_id == 1 and not body:
                answers += 1
            elif mode == "sio" and msg_id == 101:
                decoded = [v.to_python() for v in sio.decode_all(body)]
                conn.send(frame(102, json.dumps(decoded).encode()))
    if mode == "storm":
        conn.log("ANSWERS %d" % answers)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--serve", default="echo",
                   choices=["echo", "raw", "eof", "rst", "silent", "nudge", "storm", "firehose", "slow", "sio"])
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--conns", type=int, default=1, help="connections to serve before exiting")
    p.add_argument("--timeout", type=float, default=10.0, help="hard limit of the run in seconds")
    p.add_argument("--send", default="", help="raw: hex bytes to send")
    p.add_argument("--send-file", default="", help="raw: file whose bytes are sent after --send")
    p.add_argument("--chunk", type=int, default=0, help="raw: bytes per write (0: all at once)")
    p.add_argument("--gap", type=int, default=0, help="raw: ms between writes")
    p.add_argument("--close", action="store_true", help="raw: close after sending")
    p.add_argument("--rst", action="store_true", help="raw: reset after sending")
    p.add_argument("--count", type=int, default=100)
    p.add_argument("--size", type=int, default=1024)
    p.add_argument("--delay", type=int, default=500)
    p.add_argument("--values", default="[]", help="sio: JSON list of values to send")
    p.add_argument("--record", default="", help="file to append received packages to")
    p.add_argument("--plan", default="", help="JSON file: one scenario object per connection")
    args = p.parse_args(argv)
    plan = []
    if args.plan:
        with open(args.plan) as f:
            plan = json.load(f)
        args.conns = len(plan)

    deadline = time.monotonic() + args.timeout
    listener = listen_on(args.port, max(16, args.conns))
    print("PORT %d" % listener.getsockname()[1], flush=True)

    # One connection at a time for the scripted scenarios; echo serves many
    # at once with select.
    if args.serve == "echo" and args.conns > 1 and not plan:
        return serve_many(listener, args, deadline)
    served = 0
    while served < args.conns and time.monotonic() < deadline:
        r, _, _ = select.select([listener], [], [], 0.1)
        if not r:
            continue
        sock, _ = listener.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        these = args
        if plan:
            these = argparse.Namespace(**vars(args))
            for key, value in plan[served].items():
                setattr(these, key, value)
        conn = Conn(sock, these, deadline)
        result = serve(conn, these)
        conn.finish()
        if result != "reset":
            sock.close()
        served += 1
    listener.close()
    return 0


def serve_many(listener, args, deadline):
    conns = {}
    accepted = 0
    closed = 0
    while closed < args.conns and time.monotonic() < deadline:
        socks = [listener] + [c.sock for c in conns.values()]
        r, _, _ = select.select(socks, [], [], 0.1)
        for s in r:
            if s is listener:
                sock, _ = listener.accept()
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                sock.setblocking(True)
                conns[sock.fileno()] = Conn(sock, args, deadline)
                accepted += 1
                continue
            c = conns[s.fileno()]
            try:
                data = s.recv(65536)
            except OSError:
                data = b""
            if not data:
                del conns[s.fileno()]
                c.finish()
                s.close()
                closed += 1
                continue
            c.total += len(data)
            c.buf += data
            out = []
            for msg_id, body in c.packages():
                out.append(frame(1, b"") if msg_id == 0 and not body else frame(msg_id, body))
            if out:
                try:
                    s.sendall(b"".join(out))
                except OSError:
                    pass
    for c in conns.values():
        c.finish()
        c.sock.close()
    listener.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
