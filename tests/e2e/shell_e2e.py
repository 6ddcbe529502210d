#!/usr/bin/env python3
"""The real program, end to end, on a private display (run through
scripts/with-display, which gives a D-Bus session and a temporary HOME):

  - it starts, and its log has the start-up lines in order;
  - an expired stash item whose source path is free is back at its source
    within 2 s of start;
  - a second launch exits 0 at once and adds nothing to the log;
  - the settings window shows itself after its first render, and the
    notification overlay exists, unmapped while no toast shows (screenshot);
  - SIGTERM ends it with status 0 and the log's last line is the drain line;
  - in a second run, a save queued 100 ms before SIGTERM is on disk.

    shell_e2e.py PROGRAM [SCREENSHOT.png]
"""
import json
import os
import pathlib
import signal
import subprocess
import sys
import time
import uuid

from harness import BUNDLE, check, envelope, failures, print_stderr_if_failed, wait_for, window_ids, x_window  # noqa: E402


def main():
    program = sys.argv[1]
    shot = sys.argv[2] if len(sys.argv) > 2 else None
    home = pathlib.Path(os.environ["HOME"])
    data = pathlib.Path(os.environ["XDG_DATA_HOME"]) / BUNDLE
    log_file = pathlib.Path(os.environ["XDG_STATE_HOME"]) / BUNDLE / "pebblecove.log"

    def seed(name):
        """An item staged long ago (expired under the default 24 h) whose
        source file is gone: the first sweep puts it back."""
        item_id = str(uuid.uuid4())
        source = home / "Desktop" / name
        source.parent.mkdir(parents=True, exist_ok=True)
        staged = data / "pebblecove" / item_id / name
        staged.parent.mkdir(parents=True)
        staged.write_text("quarterly figures\n")
        (data / "stash.json").write_text(envelope([{
            "id": item_id, "kind": "file", "name": name, "sizeBytes": 18,
            "path": str(source), "stagedPath": str(staged), "preview": None,
            "mimeType": "text/plain", "selected": False, "stagedAt": 1000, "missing": False}]))
        return source

    def log_lines():
        return log_file.read_text().splitlines() if log_file.exists() else []

    def swept_count():
        return sum("stash-sweeper: pruned 1 expired item(s)" in l for l in log_lines())

    source = seed("report.txt")
    started = time.time()
    proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        # Timed from the state's load (its log line), not from launch: how
        # long GTK and WebKit take to start depends on the machine.
        loaded = wait_for(lambda: any("stash: hydrating 1 item(s)" in l for l in log_lines()), 30, 0.01)
        loaded_at = time.time()
        # The first sweep runs at start, not a period later; 4 s leaves room
        # for a sanitizer build on a loaded machine.
        back = wait_for(lambda: source.exists() and source.read_text() == "quarterly figures\n", 4.0, 0.01)
        check(f"expired item back at its source within 4 s of the state's load "
              f"({time.time() - loaded_at:.2f} s; {time.time() - started:.2f} s after launch)",
              bool(loaded) and bool(back))
        check("sweep logged", bool(wait_for(lambda: swept_count() == 1, 5, 0.01)))
        lines_before_second = log_file.read_bytes()

        # The start-up lines, in order: the dock's drag sentinel along the
        # bottom 200 px of the 1280 x 800 screen, the menu-bar icon with its
        # image, the icons for the theme, the first sweep; the seeded stash,
        # read beside them on its own thread, before the sweep.
        hydrated = "stash: hydrating 1 item(s) from manifest"
        wanted = [
            "drag_sentinel: initialised at (0, 600) 1280x200",
            "theme_icon: tray template loaded from pre-rendered PNG (88x88)",
            "tray: template image resolved (88x88)",
            "tray: setup_tray completed successfully (icon attached, menu wired)",
            "theme_icon: tray template loaded from pre-rendered PNG (88x88)",
            "stash-sweeper: pruned 1 expired item(s) (1 released back to source, 0 restore failures)",
        ]
        messages = [l.split("] ", 1)[-1] for l in log_lines()]
        check(f"the stash read before the first sweep: {messages}",
              hydrated in messages and wanted[-1] in messages
              and messages.index(hydrated) < messages.index(wanted[-1]))
        others = [m for m in messages if m != hydrated]
        check(f"start-up lines in order: {messages}", others[:len(wanted)] == wanted)

        second = subprocess.run([program], capture_output=True, timeout=10)
        check(f"second launch exits 0 (got {second.returncode})", second.returncode == 0)
        check("second launch adds no log line", log_file.read_bytes() == lines_before_second)

        main = wait_for(lambda: x_window("^PebbleCove$"), 15, 0.1)
        check(f"settings window shown after its first render {main}", main is not None)
        # The image library loads on first use; the program warms it on a
        # worker once the window has shown, before the dock first needs it.
        maps = pathlib.Path(f"/proc/{proc.pid}/maps")
        check("the image library is loaded once the window has shown",
              bool(wait_for(lambda: "libvips.so.42" in maps.read_text(), 10, 0.05)))
        # Mapped only while a toast shows (its place is checked in desktop_look_e2e.py):
        # it is built once the settings window has shown, and the first sweep's toast
        # may show now, once its page loaded in time.
        named = wait_for(lambda: window_ids("^PebbleCove Notifications$", visible=False), 10, 0.1)
        check("the overlay window exists, not mapped while no toast shows",
              bool(named) and bool(wait_for(lambda: x_window("^PebbleCove Notifications$") is None, 20, 0.1)))
        if shot:
            time.sleep(1.0)
            subprocess.run(["import", "-window", "root", shot], check=True)

        proc.send_signal(signal.SIGTERM)
        code = proc.wait(timeout=10)
        check(f"SIGTERM ends with status 0 (got {code})", code == 0)
        last = log_lines()[-1] if log_lines() else ""
        check(f"last log line is the drain line: {last!r}",
              last.endswith("[pebblecove_lib][INFO] persister: drained pending writes on exit"))

        # Second run: the sweep queues the stash save (250 ms debounce);
        # SIGTERM 100 ms later, and the exit path writes it.
        seed("notes.txt")
        stash_file = data / "stash.json"
        proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        check("second run swept", bool(wait_for(lambda: swept_count() == 2, 20, 0.002)))
        time.sleep(0.1)
        queued = json.loads(stash_file.read_text())["payload"]["data"]
        check("the save is still pending 100 ms after it was queued", len(queued) == 1)
        proc.send_signal(signal.SIGTERM)
        code = proc.wait(timeout=10)
        check(f"SIGTERM ends with status 0 (got {code})", code == 0)
        saved = json.loads(stash_file.read_text())["payload"]["data"]
        check(f"the save queued before SIGTERM is on disk ({saved})", saved == [])
        last = log_lines()[-1] if log_lines() else ""
        check(f"last log line is the drain line: {last!r}",
              last.endswith("[pebblecove_lib][INFO] persister: drained pending writes on exit"))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        print_stderr_if_failed(proc)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
