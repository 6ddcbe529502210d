#!/usr/bin/env python3
"""A local HTTPS stand-in for the bug-report staging service, for tests.

Usage: stage_server.py CERT KEY FOLDER

Listens on 127.0.0.1 on a free port and prints the port on one line. Each
request is appended to FOLDER/requests.jsonl as {"method", "path",
"headers" (names in lower case), "body"}; the answer is read from
FOLDER/answer.json ({"status", "headers", "body", "delay" in seconds, and
"fill": a body of that many spaces, made as it is sent}) at every request, so a test can change it between requests. It ends when its standard input
closes, so it never outlives the test that started it.
"""
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer

cert, key, folder = sys.argv[1:4]


class Handler(BaseHTTPRequestHandler):
    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        record = {
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body,
        }
        with open(os.path.join(folder, "requests.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")
        try:
            with open(os.path.join(folder, "answer.json"), encoding="utf-8") as f:
                answer = json.load(f)
        except FileNotFoundError:
            answer = {"status": 404, "body": ""}
        data = answer.get("body", "").encode("utf-8")
        fill = answer.get("fill", 0)
        time.sleep(answer.get("delay", 0))
        self.send_response(answer.get("status", 200))
        for name, value in answer.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(fill or len(data)))
        self.end_headers()
        if not fill:
            self.wfile.write(data)
            return
        chunk = b" " * 65536
        try:
            while fill > 0:
                self.wfile.write(chunk[:fill])
                fill -= len(chunk)
        except OSError:
            self.close_connection = True  # the client stopped reading

    do_GET = answer
    do_POST = answer

    def log_message(self, *args):
        pass


server = HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
print(server.server_address[1], flush=True)
server.serve_forever()
