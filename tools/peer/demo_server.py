#!/usr/bin/env python3
"""The demo game server: the peer of the demo content and of the client's
end-to-end tests.

Listens on 127.0.0.1 (port --port, or one of its own choosing), prints
"PORT <n>" on the first line of standard output, serves up to --conns
connections at once and exits when they have all closed (or after --timeout
seconds in any case).

Messages (module "demo", demo/net/demo_des.json; package framing as in
netpeer.py, bodies of sio values):
  0     heartbeat request -> 1 (bodiless)
  1000  hello(user, version) -> 1001 welcome("hello <user>", version, visitor)
  1002  all_types(...)       -> 1003 all_types_back with the same body
  1012  tree(root)           -> 1013 tree_back with the same body
  1004  ping(seq)            -> 1005 pong(seq, uint 4294967295, int64 2^53+1, char -128)
  1014  say(text)            -> 1015 said(visitor, text)
  1006  bye                  -> the server closes the connection
  1007  go_silent            -> nothing is answered any more (heartbeats neither)
  1010  ask(what):
          "partial"  -> 1008 with one value of three
          "shapes"   -> 1009 list and map for plain fields, a player with an
                        unknown member id
          "scene"    -> 1100 (answered by the client without the scripts)
          "unknown"  -> 1050 (no description: dropped by the client)
          "bulk N"   -> N times 1011 bulk (10 fields, an array of structures)
--record FILE appends "<id> <canonical sio values>" for every message received.
"""

import argparse
import os
import socket
import struct
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
import sio  # noqa: E402
from netpeer import HEADER, frame, listen_on  # noqa: E402


def body(*values):
    return b"".join(sio.encode(v) for v in values)


def item(ident, name, count):
    return sio.Map([(sio.Int(1), sio.Int(ident)), (sio.Int(2), sio.String(name)), (sio.Int(3), sio.UShort(count))])


BULK = body(sio.Int(-7), sio.UInt(4000000000), sio.Short(-300), sio.Double(2.5), sio.String("bulk text"),
            sio.Bool(True), sio.Float(0.5), sio.Int64(1 << 40), sio.UChar(200),
            sio.List([item(i, "item %d" % i, i * 3) for i in range(5)]))


class Connection:
    def __init__(self, sock, number, args, lock):
        self.sock = sock
        self.number = number
        self.args = args
        self.lock = lock
        self.silent = False

    def record(self, msg_id, data):
        if not self.args.record:
            return
        try:
            text = " ".join(sio.canonical(v) for v in sio.decode_all(data))
        except ValueError as e:
            text = "undecodable(%s)" % e
        with self.lock, open(self.args.record, "a") as f:
            f.write("%d %s\n" % (msg_id, text))

    def send(self, msg_id, data=b""):
        if not self.silent:
            self.sock.sendall(frame(msg_id, data))

    def handle(self, msg_id, data):
        """False to close the connection."""
        if msg_id == 0:
            self.send(1)
            return True
        self.record(msg_id, data)
        if self.silent:
            return True
        values = []
        try:
            values = sio.decode_all(data)
        except ValueError:
            pass
        if msg_id == 1000:
            user = values[0].to_python() if values else ""
            version = values[1].number if len(values) > 1 else 0
            self.send(1001, body(sio.String("hello %s" % user), sio.Int(version), sio.UInt(self.number)))
        elif msg_id == 1002:
            self.send(1003, data)
        elif msg_id == 1012:
            self.send(1013, data)
        elif msg_id == 1004:
            seq = values[0].number if values else 0
            self.send(1005, body(sio.Int(seq), sio.UInt(4294967295), sio.Int64((1 << 53) + 1), sio.Char(-128)))
        elif msg_id == 1014:
            text = values[0].to_python() if values else ""
            self.send(1015, body(sio.UInt(self.number), sio.String(text if isinstance(text, str) else "")))
        elif msg_id == 1006:
            return False
        elif msg_id == 1007:
            self.silent = True
        elif msg_id == 1010:
            what = values[0].to_python() if values else ""
            self.ask(what if isinstance(what, str) else "")
        return True

    def ask(self, what):
        if what == "partial":
            self.send(1008, body(sio.Int(7)))
        elif what == "shapes":
            who = sio.Map([(sio.Int(1), sio.String("ann")), (sio.Int(99), sio.String("stray")),
                           (sio.Int(3), sio.List([item(1, "cup", 2)])), (sio.Int(5), sio.List([sio.Int(4)]))])
            self.send(1009, body(sio.List([sio.Int(1)]), sio.Map([(sio.Int(1), sio.Int(2))]), who))
        elif what == "scene":
            self.send(1100, body(sio.Int(1)))
        elif what == "unknown":
            self.send(1050, body(sio.Int(1)))
        elif what.startswith("bulk "):
            count = max(0, min(int(what.split()[1]), 1000000))
            package = frame(1011, BULK)
            batch = package * 64
            while count >= 64:
                self.sock.sendall(batch)
                count -= 64
            self.sock.sendall(package * count)

    def run(self, deadline):
        buf = b""
        self.sock.settimeout(0.2)
        try:
            while time.monotonic() < deadline:
                try:
                    data = self.sock.recv(65536)
                except socket.timeout:
                    continue
                if not data:
                    break
                buf += data
                while len(buf) >= HEADER.size:
                    msg_id, total = HEADER.unpack_from(buf)
                    if total < HEADER.size or total > 819200:
                        return
                    if len(buf) < total:
                        break
                    payload, buf = buf[HEADER.size:total], buf[total:]
                    if not self.handle(msg_id, payload):
                        return
        except OSError:
            pass
        finally:
            try:
                self.sock.close()
            except OSError:
                pass


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--conns", type=int, default=8, help="connections to serve before exiting")
    parser.add_argument("--timeout", type=float, default=60.0, help="hard limit of the run in seconds")
    parser.add_argument("--record", help="file to append received messages to")
    args = parser.parse_args(argv)

    deadline = time.monotonic() + args.timeout
    listener = listen_on(args.port)
    listener.settimeout(0.2)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    lock = threading.Lock()
    threads = []
    served = 0
    while served < args.conns and time.monotonic() < deadline:
        try:
            sock, _ = listener.accept()
        except socket.timeout:
            continue
        served += 1
        conn = Connection(sock, served, args, lock)
        t = threading.Thread(target=conn.run, args=(deadline,), daemon=True)
        t.start()
        threads.append(t)
    listener.close()
    for t in threads:
        t.join(max(0.0, deadline - time.monotonic()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
