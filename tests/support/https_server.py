#!/usr/bin/env python3
"""A local HTTPS server for tests, on 127.0.0.1 only.

    https_server.py DIR

DIR holds cert.pem and key.pem. Each request reads DIR/routes.json afresh:
{"/path": {"status": 200, "body": "text" | "file": "/abs/path",
           "mode": "normal" | "no-length" | "truncate" | "redirect",
           "location": "…", "contentType": "…"}}
"no-length" sends the body without a Content-Length and closes; "truncate"
announces the whole length, sends half and closes. Every request is
appended to DIR/requests.jsonl as {"path", "headers"}. The port is written
to DIR/port once the server listens.
"""
import http.server
import json
import os
import pathlib
import ssl
import sys
import threading

root = pathlib.Path(sys.argv[1])
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        with log_lock, open(root / "requests.jsonl", "a") as log:
            log.write(json.dumps({"path": path, "headers": dict(self.headers)}) + "\n")
        routes = json.loads((root / "routes.json").read_text()) if (root / "routes.json").exists() else {}
        route = routes.get(path)
        if route is None:
            self.send_error(404)
            return
        mode = route.get("mode", "normal")
        if mode == "redirect":
            self.send_response(route.get("status", 302))
            self.send_header("Location", route["location"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = pathlib.Path(route["file"]).read_bytes() if "file" in route else route.get("body", "").encode()
        self.send_response(route.get("status", 200))
        self.send_header("Content-Type", route.get("contentType", "application/octet-stream"))
        if mode != "no-length":
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode == "truncate":
            body = body[: len(body) // 2]
        for start in range(0, len(body), 8192):
            self.wfile.write(body[start:start + 8192])
            self.wfile.flush()
        self.close_connection = True


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(root / "cert.pem", root / "key.pem")
server.socket = context.wrap_socket(server.socket, server_side=True)
(root / "port.tmp").write_text(str(server.server_address[1]))
os.replace(root / "port.tmp", root / "port")
server.serve_forever()
