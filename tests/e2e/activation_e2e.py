#!/usr/bin/env python3
"""Drag activation on a private display (run through scripts/with-display),
both triggers on, driven by xdotool with GTK drag sources offering a real
file or plain text; the settings page, after start_activation, records
every "activation-event":

  (e) Ctrl+Shift+S maps the dock, pressing it again unmaps it;
  (a) a file dragged to the bottom edge and resting there over 400 ms maps
      the dock; the page hears "dragging", "activated" (dwellEdge), "idle";
  (b) Shift held first: "activated" (clutchKey), "idle", no "dragging";
  (c) a plain-text drag resting at the edge never activates;
  (d) the source full screen: a drag with Shift held never activates;
  (f) a file dropped on another program's window in the edge strip, beside
      the dock that came up, arrives there;
  (g) update_preferences without the dwell trigger: resting no longer activates.

    activation_e2e.py PROGRAM [SCREENSHOT_DIR]
"""
import json
import os
import pathlib
import subprocess
import sys
import time

from harness import (DEFAULT_PREFERENCES, Pointer, Program, check, data_dir, envelope, failures, read_store,
                     screenshot, wait_for, x_window)

HERE = pathlib.Path(__file__).resolve().parent
DOCK = "^PebbleCove Dock$"
REST = (400, 760)  # in the dwell zone (y >= 680, 380 <= x <= 900) and the strip, left of the dock


def seed_preferences():
    prefs = json.loads(json.dumps(DEFAULT_PREFERENCES))
    prefs["activation"]["enabledTriggers"] = ["clutchKey", "dwellEdge"]
    data = data_dir()
    data.mkdir(parents=True, exist_ok=True)
    (data / "preferences.json").write_text(envelope(prefs))


class Windows:
    """The helper windows, each its own process."""

    def __init__(self):
        self.procs = []

    def start(self, *args, title):
        proc = subprocess.Popen(["/usr/bin/python3", str(HERE / "drag_windows.py"), *map(str, args)],
                                stdout=subprocess.PIPE, text=True)
        self.procs.append(proc)
        proc.stdout.readline()  # "ready"
        return proc, wait_for(lambda: x_window(f"^{title}$"), 10)

    def stop(self, proc):
        proc.terminate()
        proc.wait(timeout=10)
        self.procs.remove(proc)

    def stop_all(self):
        for proc in list(self.procs):
            self.stop(proc)


def centre(g):
    return g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2


def dock_shown():
    return x_window(DOCK) is not None


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    seed_preferences()
    work = pathlib.Path(os.environ["HOME"]) / "activation"
    work.mkdir(parents=True, exist_ok=True)
    notes = work / "notes.txt"
    notes.write_text("a real file\n")
    drops = work / "drops.txt"
    ptr = Pointer()
    windows = Windows()
    with Program(program) as app:
        app.window("main").first_render_ready()
        check("start_activation answers null", app.invoke("start_activation") == {"ok": True, "value": None})
        app.listen("activation-event")

        def heard():
            return app.payloads("activation-event")

        def phases():
            return [e["phase"] for e in heard()]

        def settle():
            """The dock the engine showed goes 2000 ms after a drag over an empty stash."""
            down = bool(wait_for(lambda: not dock_shown(), 8))
            # Over a stash that is not empty the dock stays: a drag let go on it would keep it up.
            check(f"the dock is down again before the next drag (the stash holds {read_store('stash.json')})", down)
            app.events()

        def drag_to_edge(src, rest=0.8, clutch=False):
            """Press on the source, drag to the edge, rest there, come back and release."""
            start = centre(src)
            ptr.move(*start)
            if clutch:
                ptr.key_down("Shift_L")
            ptr.down()
            ptr.glide(start, (start[0] + 30, start[1]), steps=5)
            ptr.glide((start[0] + 30, start[1]), REST, steps=15)
            time.sleep(rest)
            shown = dock_shown()
            ptr.glide(REST, start, steps=10)
            ptr.up()
            if clutch:
                ptr.key_up("Shift_L")
            wait_for(lambda: "idle" in phases(), 5)
            return shown

        # (e) The hotkey anywhere.
        ptr.move(640, 300)
        ptr.key("ctrl+shift+s")
        check("Ctrl+Shift+S maps the dock", bool(wait_for(dock_shown, 5)))
        if shots:
            screenshot(shots / "activation-hotkey.png")
        ptr.key("ctrl+shift+s")
        check("pressed again it unmaps the dock", bool(wait_for(lambda: not dock_shown(), 5)))
        check(f"the hotkey emits nothing: {heard()}", heard() == [])

        # (a) Dwell at the bottom edge with a file.
        source, src = windows.start("source", "file", notes, title="PebbleCove Test Source")
        check(f"drag source shown {src}", src is not None)
        shown = drag_to_edge(src)
        check("resting at the edge over 400 ms maps the dock", shown)
        check(f"the page hears dragging, activated, idle: {phases()}", phases() == ["dragging", "activated", "idle"])
        check("the activation names dwellEdge", [e["trigger"] for e in heard()] == [None, "dwellEdge", None])
        check("every event carries the cursor",
              all(isinstance(e["cursorX"], (int, float)) and isinstance(e["cursorY"], (int, float)) for e in heard()))
        settle()

        # (b) The clutch key held first.
        drag_to_edge(src, rest=0.1, clutch=True)
        check(f"Shift held first: activated, idle, no dragging: {phases()}", phases() == ["activated", "idle"])
        check("the activation names clutchKey", heard()[:1] and heard()[0]["trigger"] == "clutchKey")
        settle()
        windows.stop(source)

        # (c) Plain text is no file drag.
        source, src = windows.start("source", "text", "just words", title="PebbleCove Test Source")
        shown = drag_to_edge(src)
        check(f"a plain-text drag never activates: {phases()}", phases() == ["dragging", "idle"] and not shown)
        settle()
        windows.stop(source)

        # (d) Full screen in front.
        source, src = windows.start("source", "file", notes, "--fullscreen", title="PebbleCove Test Source")
        check(f"the source is full screen {src}", src is not None and src["WIDTH"] == 1280 and src["HEIGHT"] == 800)
        time.sleep(0.6)  # past the cached answer
        src = {"X": 100, "Y": 100, "WIDTH": 300, "HEIGHT": 200}
        shown = drag_to_edge(src, clutch=True)
        check(f"full screen: no activation: {phases()}", phases() == ["dragging", "idle"] and not shown)
        settle()
        windows.stop(source)

        # (f) A drop beside the dock reaches the program beneath.
        source, src = windows.start("source", "file", notes, title="PebbleCove Test Source")
        _, tgt = windows.start("target", drops, 40, 640, title="PebbleCove Test Target")
        check(f"drop target in the strip {tgt}", tgt is not None and tgt["Y"] >= 600)
        start = centre(src)
        ptr.move(*start)
        ptr.down()
        ptr.glide(start, (start[0] + 30, start[1]), steps=5)
        ptr.glide((start[0] + 30, start[1]), REST, steps=15)
        time.sleep(0.8)
        check("the dock came up", dock_shown())
        ptr.glide(REST, centre(tgt), steps=10)
        time.sleep(0.3)
        if shots:
            screenshot(shots / "activation-drop.png")
        ptr.up()
        got = wait_for(lambda: drops.exists() and drops.read_text().strip(), 5)
        check(f"the drop arrived at the target: {got!r}", got == notes.as_uri())

        # (g) New settings reach the running engine: without the dwell trigger
        # resting at the edge does nothing.
        settle()
        prefs = app.invoke("get_preferences")["value"]
        prefs["activation"]["enabledTriggers"] = ["clutchKey"]
        check("update_preferences answers null", app.invoke("update_preferences", {"prefs": prefs}).get("ok"))
        app.events()
        shown = drag_to_edge(src)
        check(f"the dwell trigger is gone at once: {phases()}", phases() == ["dragging", "idle"] and not shown)
        windows.stop_all()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
