#!/usr/bin/env python3
"""A local login service for the store sign-in check's tests.

Listens on 127.0.0.1 on a free port (or --port), over TLS with --cert and
--key (plain HTTP without them), prints "PORT <n>" on the first line of
standard output, serves requests on threads until --timeout seconds have
passed, then exits by itself.

Every POST is answered according to its token (the form field "token"):
  reply:TEXT   status 200, body TEXT
  status:N     status N, body "ok"
  empty        status 200, empty body
  sleep:S      waits S seconds, then status 200, body "ok"
  anything else: status 200, body "ok"
--log FILE receives one JSON object per request: {"path", "body" (the raw
body as received), "form" (the decoded fields)}.
"""

import argparse
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netpeer import cannot_listen  # noqa: E402


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        raw = self.rfile.read(length)
        form = {k: v[0] for k, v in urllib.parse.parse_qs(raw.decode("utf-8", "replace"),
                                                          keep_blank_values=True).items()}
        server = self.server
        if server.log_path:
            with server.log_lock, open(server.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps({"path": self.path, "body": raw.decode("latin-1"), "form": form},
                                   ensure_ascii=False) + "\n")
        token = form.get("token", "")
        status, body = 200, b"ok"
        if token.startswith("reply:"):
            body = token[6:].encode("utf-8")
        elif token.startswith("status:"):
            status = int(token[7:])
        elif token == "empty":
            body = b""
        elif token.startswith("sleep:"):
            time.sleep(float(token[6:]))
        try:
            self.send_response(status)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except OSError:
            pass  # the client gave up waiting


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--cert", default="")
    p.add_argument("--key", default="")
    p.add_argument("--log", default="")
    p.add_argument("--timeout", type=float, default=60.0)
    args = p.parse_args(argv)
    try:
        server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    except OSError as e:
        cannot_listen(args.port, e)
    server.daemon_threads = True
    server.log_path = args.log
    server.log_lock = threading.Lock()
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key or None)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    stop = threading.Timer(args.timeout, server.shutdown)
    stop.daemon = True
    stop.start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
