#!/usr/bin/env python3
"""The bug-report dialog in the real program (run through scripts/with-display),
pointed at a local HTTPS staging service (its own certificate, the only CA
the program is told to trust) with a signing key in the configuration folder:

  - the Account tab's "Report a bug…" opens the dialog, which shows
    "Loading…", then the version, "linux" and the OS version;
  - an e-mail address and a home path appended to the log are counted
    (two more redactions) and show as markers once the log tail is ticked;
  - submitting stages the report (signed with the key, the log tail as
    shown) and opens the review URL: the desktop's handler receives it, the
    dialog shows the opened notice and the overlay the info toast;
  - a 413 answer's "message" shows in the error box and in an error toast;
  - "Browse the public roadmap" opens the roadmap;
  - Tab walks every control of the dialog in order, each with its ring,
    and every button without text has a name;
  - screenshots of each phase, dark and light. The loading and error phases
    last as long as the page waits: the page's bridge holds back, or fails,
    the preview's answer for them (the back end's preview cannot fail).

    bug_report_e2e.py PROGRAM [SCREENSHOT_DIR]
"""
import hashlib
import hmac
import json
import os
import pathlib
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
from harness import (BUNDLE, Program, RecordingHandler, activate_window, check, failures, screenshot,  # noqa: E402
                     set_general, tab_walk, wait_for, window_ids, window_screenshot)

KEY = "0f1e2d3c4b5a69788796a5b4c3d2e1f000112233445566778899aabbccddeeff"
REVIEW = "/review/3f9c2a"
ROADMAP = "https://app.pebblecove.app/roadmap"
TOO_LARGE = "Report too large: untick the log tail and try again."

CLICK_TEXT = """
const [sel, text] = arguments;
const e = [...document.querySelectorAll(sel)].find((b) => b.textContent.trim() === text);
if (!e) return false; e.click(); return true;"""
DIALOG = "const d = document.querySelector('[role=dialog]'); return d ? d.innerText : null;"
# The option row whose label is the given text: its checkbox's state.
OPTION = """
const row = [...document.querySelectorAll('[role=dialog] label')]
  .find((l) => l.querySelector('div > div')?.textContent === arguments[0]);
if (!row) return null;
const box = row.querySelector('input[type=checkbox]');
if (arguments[1]) box.click();
return {checked: box.checked, disabled: box.disabled, text: row.innerText,
        pre: row.querySelector('pre')?.textContent ?? null};"""
# The dialog's error box lies inside its scrolling body's visible part.
IN_VIEW = """
const a = document.querySelector('[role=dialog] [role=alert]');
if (!a) return false;
const body = a.closest('.overflow-y-auto').getBoundingClientRect(), box = a.getBoundingClientRect();
return box.top >= body.top - 1 && box.bottom <= body.bottom + 1;"""
SUBMIT = "return [...document.querySelectorAll('[role=dialog] button')].find((b) => /Open review|Opening/.test(b.textContent))"
SUBMIT_STATE = SUBMIT + "?.disabled ?? null"
TOASTS = """
return [...document.querySelectorAll('[data-toast]')]
  .map((t) => ({title: t.querySelector('[data-toast-title]').textContent, text: t.textContent}));"""
# Records every text the dialog showed, from now on.
WATCH = """
window.__dialogTexts = [];
new MutationObserver(() => {
  const d = document.querySelector('[role=dialog]');
  if (d) window.__dialogTexts.push(d.innerText);
}).observe(document.body, {subtree: true, childList: true, characterData: true});"""
# The page's bridge holds back the preview's answer until released ("hold"),
# or answers it with a back-end error ("fail"); "pass" lets it through.
HOLD = """
const handlers = window.webkit.messageHandlers;
if (!window.__realHandler) {
  window.__realHandler = handlers.pebblecove;
  const real = window.__realHandler;
  window.__previewMode = 'pass';
  window.__release = null;
  const stand = {postMessage: (text) => {
    const answer = real.postMessage(text);
    if (JSON.parse(text).cmd !== 'prepare_bug_report' || window.__previewMode === 'pass') return answer;
    if (window.__previewMode === 'fail') return answer.then(() => JSON.stringify({error: 'no preview'}));
    return new Promise((resolve) => { window.__release = () => answer.then(resolve); });
  }};
  try {
    Object.defineProperty(handlers, 'pebblecove', {value: stand, configurable: true});
    // The property lives on the wrappers: kept alive, they are never made anew.
    window.__keepHandlers = [window.webkit, handlers];
  } catch (e) {
    return false;
  }
}
window.__previewMode = arguments[0];
return handlers.pebblecove !== window.__realHandler;"""
FOCUSABLE = """
return [...document.querySelectorAll('[role=dialog] :is(button, input, select, textarea, a[href], [tabindex])')]
  .filter((e) => !e.disabled && e.tabIndex >= 0 && e.offsetParent !== null)
  .map((e) => e.getAttribute('aria-label') || e.textContent.trim().slice(0, 40) || e.type);"""
NAMELESS = """
return [...document.querySelectorAll('[role=dialog] button')]
  .filter((b) => !b.textContent.trim() && !b.getAttribute('aria-label') && !b.getAttribute('aria-labelledby'))
  .map((b) => b.outerHTML.slice(0, 160));"""


def key(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True)
    time.sleep(0.12)


class Stage:
    """tests/support/stage_server.py with a certificate for localhost."""

    def __init__(self, folder):
        self.folder = folder
        folder.mkdir(parents=True, exist_ok=True)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", str(folder / "key.pem"), "-out", str(folder / "cert.pem"), "-days", "2",
                        "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-batch"],
                       check=True, capture_output=True)
        self.proc = subprocess.Popen(["python3", str(ROOT / "tests" / "support" / "stage_server.py"),
                                      str(folder / "cert.pem"), str(folder / "key.pem"), str(folder)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline())
        self.base = f"https://localhost:{self.port}"

    def answer(self, status, body, delay=0):
        (self.folder / "answer.json").write_text(json.dumps(
            {"status": status, "body": json.dumps(body), "delay": delay,
             "headers": {"Content-Type": "application/json"}}))

    def requests(self):
        log = self.folder / "requests.jsonl"
        return [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)


def canonical(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    home = pathlib.Path(os.environ["HOME"])
    config = pathlib.Path(os.environ["XDG_CONFIG_HOME"]) / BUNDLE
    config.mkdir(parents=True, exist_ok=True)
    (config / "bug-report.key").write_text(KEY + "\n")
    log_file = pathlib.Path(os.environ["XDG_STATE_HOME"]) / BUNDLE / "pebblecove.log"
    opener = RecordingHandler()
    stage = Stage(home / "stage")
    env = {**os.environ, "PEBBLECOVE_BUG_REPORT_URL": stage.base,
           "PEBBLECOVE_BUG_REPORT_CA_FILE": str(stage.folder / "cert.pem")}
    review = stage.base + REVIEW
    stage.answer(200, {"ok": True, "url": review, "expiresAt": "2026-12-16T08:00:00Z"})

    try:
        with Program(program, env=env) as app:
            app.window("notifications").first_render_ready()
            main = app.window("main")
            main.first_render_ready()
            wait_for(lambda: window_ids("^PebbleCove$"), 10)
            activate_window("^PebbleCove$")

            def run(script, *args):
                return app.window("main").run(script, *args)

            def dialog():
                return run(DIALOG)

            def shot(name):
                if shots:
                    time.sleep(0.5)  # the dialog's spring settles
                    window_screenshot("PebbleCove", shots / f"bug-report-{name}.png")

            def toasts():
                return app.window("notifications").run(TOASTS)

            def open_dialog():
                app.window("main")
                run(CLICK_TEXT, "button", "Report a bug…")
                return wait_for(lambda: dialog() is not None, 5)

            def close_dialog():
                run(CLICK_TEXT, "[role=dialog] button", "Cancel")
                return wait_for(lambda: dialog() is None, 5)

            def option(label, click=False):
                return run(OPTION, label, click)

            def set_theme(theme):
                app.window("main")
                set_general(app, theme=theme)
                wait_for(lambda: run("return document.documentElement.dataset.theme") == theme, 5)

            run("document.querySelector('button[aria-label=Account]').click()")
            wait_for(lambda: run("return document.querySelector('[data-tab]')?.dataset.tab") == "account", 5)
            check("the Account tab holds the help section",
                  bool(wait_for(lambda: "Help & feedback" in run("return document.body.innerText"), 5)))

            before = main.invoke("prepare_bug_report")["value"]
            with log_file.open("a") as log:
                log.write("[2026-12-16 06:00:00.000] [info] sync: signed in as jane.doe@example.com\n"
                          "[2026-12-16 06:00:00.001] [info] stash: staged /home/jane/My Files/report.pdf\n")
            after = main.invoke("prepare_bug_report")["value"]
            check("the e-mail and the home path are counted as two more redactions "
                  f"({before['logRedactionCount']} -> {after['logRedactionCount']})",
                  after["logRedactionCount"] == before["logRedactionCount"] + 2)
            check("the raw address and account name never reach the preview",
                  "jane.doe@example.com" not in after["logs"] and "/home/jane" not in after["logs"])

            held = False
            for theme in ["dark", "light"]:
                set_theme(theme)
                # Another tab and back: the help section mounts afresh, its dialog in "loading".
                run("document.querySelector('[data-segment=general]').click()")
                wait_for(lambda: run("return document.querySelector('[data-tab]')?.dataset.tab") == "general", 5)
                run("document.querySelector('button[aria-label=Account]').click()")
                wait_for(lambda: run("const t = document.querySelectorAll('[data-tab]');"
                                     "return t.length === 1 && t[0].dataset.tab") == "account", 5)
                stage.answer(200, {"ok": True, "url": review, "expiresAt": "2026-12-16T08:00:00Z"}, delay=2)

                # -- loading, then ready
                run(WATCH)
                held = bool(run(HOLD, "hold"))
                open_dialog()
                if held:
                    check(f"[{theme}] the first opening shows Loading… until the preview arrives",
                          bool(wait_for(lambda: "Loading…" in (dialog() or ""), 3)))
                    check(f"[{theme}] the submit button is disabled while loading", run(SUBMIT_STATE) is True)
                    shot(f"loading-{theme}")
                    time.sleep(0.3)
                    check(f"[{theme}] ... for as long as it is held back", "Loading…" in (dialog() or ""))
                    run(HOLD, "pass")
                    run("window.__release && window.__release()")
                ready = wait_for(lambda: "App version" in (dialog() or "") and dialog(), 5) or ""
                check(f"[{theme}] Loading… showed before the preview",
                      any("Loading…" in t for t in run("return window.__dialogTexts")))
                version = app.window("main").invoke("get_app_info")["value"]["version"]
                check(f"[{theme}] the dialog shows v{version}, linux and the OS ({after['mandatory']['osVersion']})",
                      f"v{version}" in ready and f"linux ({after['mandatory']['osVersion']})" in ready)
                info = after["systemInfo"]
                check(f"[{theme}] the system line reads {info['cpuArch']} · {info['ramMb']} MB · ...",
                      f"{info['cpuArch']} · {info['ramMb']} MB · {info['screenCount']} screen(s) · {info['locale']}"
                      in ready)
                sysinfo, prefs, logs = option("System info"), option("Sanitised preferences"), option("Redacted log tail")
                check(f"[{theme}] system info is ticked, preferences and log tail are not",
                      sysinfo["checked"] and not prefs["checked"] and not logs["checked"] and not logs["disabled"])
                check(f"[{theme}] the log row counts its redactions and hides the text while unticked",
                      re.search(r"\d+ chars · (\d+) redaction\(s\)", logs["text"]) is not None and logs["pre"] is None)
                shot(f"ready-{theme}")

                logs = option("Redacted log tail", True)
                shown = wait_for(lambda: option("Redacted log tail")["pre"], 3) or ""
                count = re.search(r"chars · (\d+) redaction", logs["text"])
                check(f"[{theme}] ticked, the log tail shows the markers in place of the address and the path",
                      "signed in as [redacted: EMAIL]" in shown and
                      "staged [redacted: USER_PATH_LINUX] Files/report.pdf" in shown and
                      "jane.doe" not in shown and count and int(count.group(1)) == shown.count("[redacted: "))
                run("document.querySelector('[role=dialog] pre').scrollTop = 1e6")
                shot(f"ready-logs-{theme}")

                # -- keyboard, once per theme: the rings differ
                expected = run(FOCUSABLE)
                seen = tab_walk(app.window("main"), expected, "[role=dialog]", lambda: key("Tab"))
                names = [s["name"] if s else None for s in seen]
                check(f"[{theme}] Tab reaches every control of the dialog in order {expected}", names == expected)
                if names != expected:
                    print("  got", names)
                check(f"[{theme}] each control of the dialog shows its ring",
                      all(s and s["ring"] and s["visible"] for s in seen))
                check(f"[{theme}] every button of the dialog without text has a name", run(NAMELESS) == [])

                # -- submitting, then opened
                stage.folder.joinpath("requests.jsonl").unlink(missing_ok=True)
                already = len(opener.opened())
                run(SUBMIT + ".click()")
                busy = wait_for(lambda: "Opening…" in (dialog() or ""), 2)
                states = [option(n) for n in ("System info", "Sanitised preferences", "Redacted log tail")]
                check(f"[{theme}] submitting: \"Opening…\", disabled, boxes disabled, Cancel available",
                      bool(busy) and run(SUBMIT_STATE) is True and all(s["disabled"] for s in states) and
                      bool(run("return [...document.querySelectorAll('[role=dialog] button')]"
                               ".some((b) => b.textContent.trim() === 'Cancel' && !b.disabled)")))
                shot(f"submitting-{theme}")
                opened = wait_for(lambda: "Opened in your browser" in (dialog() or "") and dialog(), 10) or ""
                check(f"[{theme}] the opened notice shows the review URL and only Ready",
                      review in opened and run("return [...document.querySelectorAll('[role=dialog] button')]"
                                               ".map((b) => b.textContent.trim())") == ["Ready"])
                check(f"[{theme}] the desktop's handler received the review URL",
                      opener.wait(already + 1)[already:] == [review])
                told = wait_for(lambda: [t for t in toasts() if t["title"] == "Bug report opened in your browser"], 5)
                check(f"[{theme}] the info toast says so", bool(told) and
                      "Finish the form there to send it. The link expires in 1 hour." in told[0]["text"])
                sent = stage.requests()
                if theme == "dark":
                    check("one staging request, a POST to /api/app/bug-stage",
                          [(r["method"], r["path"]) for r in sent] == [("POST", "/api/app/bug-stage")])
                    body = json.loads(sent[0]["body"]) if sent else {}
                    payload = body.get("payload", {})
                    check("the payload holds the version, linux, the system info and the redacted log tail",
                          list(payload) == ["appVersion", "osPlatform", "osVersion", "systemInfo", "logs"] and
                          payload["osPlatform"] == "linux" and "[redacted: EMAIL]" in payload["logs"] and
                          "jane.doe" not in payload["logs"] and "/home/jane" not in payload["logs"])
                    message = f"{body.get('timestamp')}.{body.get('nonce')}.{canonical(payload)}"
                    check("the HMAC checks out with the key file's key", body.get("hmac") == hmac.new(
                        bytes.fromhex(KEY), message.encode(), hashlib.sha256).hexdigest())
                    if shots:
                        screenshot(shots / "bug-report-opened-toast.png")
                shot(f"opened-{theme}")
                run(CLICK_TEXT, "[role=dialog] button", "Ready")
                check(f"[{theme}] Ready closes the dialog", bool(wait_for(lambda: dialog() is None, 5)))

                # -- a 413 answer, a failed submission
                stage.answer(413, {"ok": False, "message": TOO_LARGE})
                open_dialog()
                wait_for(lambda: "Open review in browser" in (dialog() or "") and run(SUBMIT_STATE) is False, 5)
                run(SUBMIT + ".click()")
                failed = wait_for(lambda: TOO_LARGE in (dialog() or "") and dialog(), 10) or ""
                check(f"[{theme}] a 413 answer's message shows in the error box below the sections",
                      bool(run("return document.querySelector('[role=dialog] [role=alert]')?.textContent")
                           == TOO_LARGE) and "System info" in failed and "Open review in browser" in failed)
                check(f"[{theme}] ... scrolled into view", bool(wait_for(lambda: run(IN_VIEW), 3)))
                bad = wait_for(lambda: [t for t in toasts() if t["title"] == "Couldn’t open the bug report"], 5)
                check(f"[{theme}] ... and in an error toast", bool(bad) and TOO_LARGE in bad[0]["text"])
                shot(f"submit-error-{theme}")
                close_dialog()

                # -- a preview that fails (only the page can make it fail)
                if held:
                    run(HOLD, "fail")
                    open_dialog()
                    alert = "return [...document.querySelectorAll('[role=dialog] [role=alert]')].map((a) => a.textContent)"
                    shown = wait_for(lambda: run(alert) == ["Couldn't read app context."], 10)
                    check(f"[{theme}] a failed preview shows \"Couldn't read app context.\"", bool(shown))
                    if not shown:
                        print("  alerts", run(alert), "dialog", dialog(), run("return [...document.querySelectorAll('[role=dialog]')].map((d) => d.outerHTML.slice(0, 3000))"))
                        screenshot("/tmp/hv_fail.png")
                    shot(f"error-{theme}")
                    run(HOLD, "pass")
                    close_dialog()

            # -- the roadmap
            already = len(opener.opened())
            app.window("main")
            run(CLICK_TEXT, "button", "Browse the public roadmap")
            check("Browse the public roadmap opens the roadmap", opener.wait(already + 1)[already:] == [ROADMAP])
    finally:
        stage.close()

    if not held:
        print("note: the page's bridge could not be held; no loading or error screenshots")
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
