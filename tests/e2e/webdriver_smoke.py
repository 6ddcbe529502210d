#!/usr/bin/env python3
"""Drives the automation host through WebKitWebDriver: the settings page
loads from the embedded assets, shows its window, and its bridge answers.

    webdriver_smoke.py HOST_BINARY [SCREENSHOT.png]
"""
import sys
import time

from harness import Program, screenshot


def main():
    host = sys.argv[1]
    shot = sys.argv[2] if len(sys.argv) > 2 else None
    failures = []

    def check(what, ok):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    with Program(host) as app:
        app.window("main")
        url = app.run("return location.href")
        check(f"page address {url}", url == "pebblecove://localhost/index.html")
        view = app.wait_until("const e = document.querySelector('[data-view]'); return e && e.dataset.view;", 20, 0.1)
        check(f"view {view}", view == "settings")
        reply = app.invoke("nope")
        check(f"invoke answer {reply}", reply == {"error": "Command nope not found"})
        if shot:
            time.sleep(0.5)
            screenshot(shot)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
