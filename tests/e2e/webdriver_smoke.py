#!/usr/bin/env python3
"""Drives the automation host through WebKitWebDriver: the settings page
loads from the embedded assets, shows its window, and its bridge answers.

    webdriver_smoke.py HOST_BINARY [SCREENSHOT.png]
"""
import json
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(base, method, path, body=None):
    """One W3C WebDriver call; exits with the driver's answer on an HTTP error."""
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method,
                                 headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(req, timeout=30) as r:
            return json.loads(r.read() or b"null")
    except urllib.error.HTTPError as e:
        raise SystemExit(f"{method} {path}: {e.code} {e.read().decode(errors='replace')}")


def main():
    host = sys.argv[1]
    shot = sys.argv[2] if len(sys.argv) > 2 else None
    port = free_port()
    driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base = f"http://127.0.0.1:{port}"
    try:
        for _ in range(200):
            try:
                urllib.request.urlopen(base + "/status", timeout=1)
                break
            except OSError:
                time.sleep(0.05)
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": host, "args": ["--automation"]}}}}
        session = request(base, "POST", "/session", caps)["value"]["sessionId"]
        s = f"/session/{session}"
        failures = []

        def check(what, ok):
            print(("ok   " if ok else "FAIL ") + what)
            if not ok:
                failures.append(what)

        url = request(base, "GET", s + "/url")["value"]
        check(f"page address {url}", url == "pebblecove://localhost/index.html")
        deadline = time.time() + 20
        view = None
        while time.time() < deadline and view is None:
            view = request(base, "POST", s + "/execute/sync", {
                "script": "const e = document.querySelector('[data-view]'); return e && e.dataset.view;",
                "args": []})["value"]
            time.sleep(0.1)
        check(f"view {view}", view == "settings")
        reply = request(base, "POST", s + "/execute/async", {"script": """
            const done = arguments[arguments.length - 1];
            window.webkit.messageHandlers.pebblecove
              .postMessage(JSON.stringify({cmd: 'nope', args: {}})).then(done, (e) => done(String(e)));""",
            "args": []})["value"]
        check(f"invoke answer {reply}", json.loads(reply) == {"error": "Command nope not found"})
        if shot:
            time.sleep(0.5)
            subprocess.run(["import", "-window", "root", shot], check=True)
        try:
            request(base, "DELETE", s)
        except SystemExit:
            pass  # the session may end with its window already gone
        return 1 if failures else 0
    finally:
        driver.terminate()
        driver.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
