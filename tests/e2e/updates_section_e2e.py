#!/usr/bin/env python3
"""The Account tab's updates section in the real program, against a local
HTTPS update service (run through scripts/with-display):

  - the version line reads "v" and the program's version;
  - "Check now" with 99.0.0 on offer shows "Update available: 99.0.0" and the
    toast "Update available";
  - "Skip this version" stores 99.0.0 in updates.skippedVersions on disk,
    then shows "You’re on the latest version.";
  - a service answering 500 gives the toast "Couldn’t check for updates" with
    the error text as the hint;
  - screenshots of the section, dark and light.

    updates_section_e2e.py PROGRAM [SCREENSHOT_DIR]
"""
import json
import os
import pathlib
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
from harness import Program, check, data_dir, failures, screenshot, set_general, wait_for, x_window  # noqa: E402

CLICK_TEXT = """
const e = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]);
if (!e) return false; e.click(); return true;"""
HINT = "return document.querySelector('[data-update-hint]')?.textContent ?? null"
TOASTS = "return [...document.querySelectorAll('[data-toast-title]')].map((t) => t.parentElement.textContent)"


def stored_skips():
    try:
        data = json.loads((data_dir() / "preferences.json").read_text())["payload"]["data"]
        return data["updates"].get("skippedVersions")
    except (OSError, ValueError, KeyError):
        return None


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    served = pathlib.Path(os.environ["HOME"]) / "update-service"
    served.mkdir(parents=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", served / "key.pem", "-out", served / "cert.pem", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-batch"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = subprocess.Popen(["python3", str(ROOT / "tests" / "support" / "https_server.py"), str(served)])
    try:
        port = wait_for(lambda: (served / "port").exists() and (served / "port").read_text(), 10, 0.02)
        origin = f"https://127.0.0.1:{port}"
        manifest_path = f"/api/updates/stable/linux/{os.uname().machine}/latest.json"

        def serve(route):
            (served / "routes.json").write_text(json.dumps({manifest_path: route}))

        serve({"body": json.dumps({"version": "99.0.0", "notes": "", "pub_date": "2025-03-04T09:05:00Z",
                                   "url": origin + "/update.tar.gz", "signature": "unused"})})
        seams = served / "updater-test.json"
        seams.write_text(json.dumps({"origins": [origin, origin], "caFile": str(served / "cert.pem")}))

        with Program(program, args=[f"--updater-test={seams}"]) as app:
            main_window = app.window("main")
            main_window.first_render_ready()
            run = main_window.run

            def account():
                app.window("main")
                run("document.querySelector('button[aria-label=Account]').click()")
                return wait_for(lambda: run("return document.querySelector('[data-tab]')?.dataset.tab") == "account"
                                and run("return !!document.querySelector('[data-version]')"), 5)

            def toasts():
                return app.window("notifications").run(TOASTS) or []

            def shot(name):
                if shots:
                    time.sleep(1.0)  # the whole window repaints after a theme change
                    box = x_window("^PebbleCove$")
                    screenshot(shots / f"updates-{name}.png",
                               (box["X"], box["Y"], box["WIDTH"], box["HEIGHT"]) if box else None)

            app.window("notifications").first_render_ready()
            version = app.window("main").invoke("get_app_info")["value"]["version"]
            check("the Account tab opens", bool(account()))
            line = wait_for(lambda: run("return document.querySelector('[data-version]').textContent")
                            == f"v{version}", 5)
            check(f"the version line reads v{version}", bool(line))

            run(CLICK_TEXT, "Check now")
            check("Check now shows Update available: 99.0.0",
                  bool(wait_for(lambda: app.window("main").run(HINT) == "Update available: 99.0.0", 10)))
            seen = wait_for(lambda: [t for t in toasts() if t == "Update available99.0.0"], 5)
            check(f"and the toast Update available with the version ({toasts()})", bool(seen))
            for theme in ["dark", "light"]:
                set_general(app.window("main"), theme=theme)
                account()
                run("document.querySelector('[data-tab-content]').scrollTop = 0")
                shot(f"available-{theme}")

            run(CLICK_TEXT, "Skip this version")
            check("Skip this version stores 99.0.0 on disk",
                  bool(wait_for(lambda: stored_skips() == ["99.0.0"], 5)))
            check("then shows You’re on the latest version.",
                  bool(wait_for(lambda: app.window("main").run(HINT) == "You’re on the latest version.", 5)))
            app.window("main")
            check("and Check now again", run(CLICK_TEXT.replace("e.click(); ", ""), "Check now") is True)

            serve({"status": 500, "body": "boom"})
            app.window("main")
            run(CLICK_TEXT, "Check now")
            hint = wait_for(lambda: (h := app.window("main").run(HINT)) and h.startswith("updater check") and h, 10)
            check(f"a service answering 500 puts the error text in the hint ({hint!r})", bool(hint))
            check("and the toast Couldn’t check for updates with that text", bool(wait_for(
                lambda: any(t == f"Couldn’t check for updates{hint}" for t in toasts()), 5)))
            # The error's long addresses wrap inside the hint's own column.
            app.window("main")
            box = run("""const h = document.querySelector('[data-update-hint]').parentElement;
                const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Check now');
                const text = document.createRange();
                text.selectNodeContents(h);
                const r = text.getBoundingClientRect();
                return {right: r.right, button: b.getBoundingClientRect().left, over: h.scrollWidth - h.clientWidth};""")
            check(f"the error hint wraps and ends before Check now {box}",
                  box["right"] <= box["button"] and box["over"] <= 0)
            for theme in ["dark", "light"]:
                set_general(app.window("main"), theme=theme)
                account()
                shot(f"error-{theme}")
    finally:
        server.terminate()
        server.wait(timeout=10)
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
