#!/usr/bin/env python3
"""The dock where it meets the rest of the desktop, end to end on a private
1280 x 800 display (run through scripts/with-display), with the drag
activation running and real xdotool input:

  (a) the toggle hotkey shows the dock; once it hid itself (the pointer far
      away), the first press shows it again;
  (b) a tile dragged onto a GTK drop target and the pointer moved away: the
      dock hides itself within the grace of a left dock;
  (c) three files dropped on the shown dock from a GTK source, the pointer resting
      where it let go: the dock widens and moves under it, and a Shift-click
      there selects the tile drawn under the pointer;
  (d) 23 items: the panel stays on the screen, its menu button too (a click
      on it opens the dock menu).

Screenshots of the dock after each flow go to SHOTS_DIR.

    dock_seams_e2e.py PROGRAM [SHOTS_DIR]
"""
import math
import os
import pathlib
import sys
import time

from activation_e2e import Windows, centre
from dock_e2e import staged_item
from dock_input_e2e import AWAY, dock_geometry, drag_from_here, drop_from, names, tile_centre
from harness import Pointer, Program, check, data_dir, envelope, failures, read_store, screenshot, wait_for

SCREEN_W = 1280


def seed(items):
    data = data_dir()
    data.mkdir(parents=True, exist_ok=True)
    (data / "stash.json").write_text(envelope([staged_item(data, n) for n in items]))


def sizes(count, pointer_x):
    """The magnified tile sizes around a pointer at view x (five passes
    from the first tile at 42, as the dock lays them out)."""
    s = [52.0] * count
    for _ in range(5):
        x = 42.0
        for i in range(count):
            d = (x + s[i] * 0.5) - pointer_x
            s[i] = 52.0 * (1.0 + 0.28 * math.exp(d * d / -7200.0))
            x += s[i] + 8.0
    return s


def tile_under(g, at, count):
    """The tile drawn under the screen point `at` while the pointer rests
    there, with the distance from its nearer side edge."""
    px = at[0] - g["X"]
    x = 42.0
    for i, s in enumerate(sizes(count, px)):
        if x <= px < x + s:
            return i, min(px - x, x + s - px)
        x += s + 8.0
    return None, 0


def settled_x(count, x):
    """The left edge of a centred dock of `count` tiles magnified around a
    pointer resting at screen x."""
    left = 0
    for _ in range(10):
        width = max(int(8 * (count - 1) + sum(sizes(count, x - left)) + 128), 246)
        left = (SCREEN_W - width) // 2
    return left


def drop_point(g, count, added):
    """A point on the bar of the dock `g` of `count` tiles where, once
    `added` more tiles joined and the dock widened under it, the pointer
    rests well inside a tile."""
    y = g["Y"] + g["H"] - 68
    best = None
    for x in range(g["X"] + 50, g["X"] + g["W"] - 90):
        left = settled_x(count + added, x)
        k, margin = tile_under({"X": left}, (x, y), count + added)
        if k is not None and (best is None or margin > best[0]):
            best = (margin, x)
    return best[1], y


def shot(shots, name):
    if shots:
        screenshot(shots / name)


def hotkey(ptr):
    ptr.key("ctrl+shift+s")


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    work = pathlib.Path(os.environ["HOME"]) / "seams"
    work.mkdir(parents=True, exist_ok=True)
    dropped = [work / "one.txt", work / "two.txt", work / "three.txt"]
    for p in dropped:
        p.write_text(p.name + "\n")
    received = work / "received.txt"
    seed(["report.pdf", "photo.jpg", "notes.txt"])

    ptr = Pointer()
    windows = Windows()
    try:
        flows(program, shots, ptr, windows, dropped, received)
    finally:
        windows.stop_all()
    return 1 if failures else 0


def flows(program, shots, ptr, windows, dropped, received):
    with Program(program) as app:
        app.window("main").first_render_ready()
        app.invoke("start_activation")
        ptr.move(*AWAY)
        # A hotkey show goes 2.5 s after it unless the pointer comes: the
        # windows the flows use are up before it.
        _, tgt = windows.start("target", received, 500, 200, title="PebbleCove Test Target")

        # (a) The hotkey after the dock hid itself (the grace, and the
        # first frame's items counting as just added, run out first).
        hotkey(ptr)
        check("the hotkey shows the dock", bool(wait_for(dock_geometry, 5)))
        gone = wait_for(lambda: dock_geometry() is None, 15)
        check("with the pointer away it hides itself", bool(gone))
        hotkey(ptr)
        g = wait_for(dock_geometry, 3)
        check("the first press after that shows it again", bool(gone) and g is not None)
        if g is None:
            return
        order = names()
        at = tile_centre(g, order.index("notes.txt"), len(order))
        ptr.glide(AWAY, at, steps=10)  # in time: entering disarms the grace
        time.sleep(0.3)
        shot(shots, "seams-hotkey-after-autohide.png")

        # (b) A drag-out, then the pointer away: the dock goes by itself.
        # The pointer rests on the tile already: going out and back first
        # would let the dock's own short auto-hide race the glide back.
        drag_from_here(ptr, at, centre(tgt))
        # A loaded machine can take seconds to hand the data over.
        uri = wait_for(lambda: received.exists() and received.read_text().strip(), 15)
        check(f"the target received the tile's file: {uri!r}", bool(uri) and uri.endswith("/notes.txt"))
        left = wait_for(lambda: "notes.txt" not in names(), 15)
        check(f"notes.txt left the dock: {names()}", bool(left))
        ptr.glide(centre(tgt), AWAY, steps=5)
        left = time.monotonic()
        gone = wait_for(lambda: dock_geometry() is None, 3)
        check(f"the dock hid itself {time.monotonic() - left:.2f} s after the pointer went away", bool(gone))
        shot(shots, "seams-after-drag-out.png")

        # (c) Three files dropped under a resting pointer, on a dock shown
        # by hand (it stays until hidden: the drag takes its time).
        windows.stop_all()
        source, src = windows.start("source", "files", *dropped, title="PebbleCove Test Source")
        app.invoke("show_drop_zone")
        g = wait_for(dock_geometry, 3)
        check("show_drop_zone shows the dock", g is not None)
        time.sleep(0.3)
        g = dock_geometry()
        order = names()
        drop_at = drop_point(g, len(order), len(dropped))
        drop_from(ptr, src, drop_at)
        got = wait_for(lambda: names() if len(names()) == 5 else None, 15)
        check(f"five items now: {names()}", got is not None)
        windows.stop(source)
        time.sleep(1.5)  # the new tiles settle; the pointer has not moved
        g = dock_geometry()
        order = names()
        k, margin = tile_under(g, drop_at, len(order))
        check(f"the pointer is on tile {k} ({margin:.1f} px from its edge) of a dock at {g}",
              k is not None and margin >= 3)
        shot(shots, "seams-three-dropped.png")
        ptr.key_down("shift")
        time.sleep(0.1)
        ptr.down()
        ptr.up()
        time.sleep(0.1)
        ptr.key_up("shift")
        chosen = wait_for(lambda: [i["name"] for i in read_store("stash.json") or [] if i.get("selected")] or None, 5)
        check(f"the Shift-click selected the tile drawn under the pointer: {chosen}, drawn: "
              f"{order[k] if k is not None else None}", chosen == ([order[k]] if k is not None else None))
        time.sleep(0.3)
        shot(shots, "seams-click-under-pointer.png")

    # (d) 23 items on the 1280-px screen.
    seed([f"file{i:02d}.txt" for i in range(23)])
    with Program(program) as app:
        app.window("main").first_render_ready()
        app.invoke("start_activation")
        ptr.move(*AWAY)
        hotkey(ptr)
        g = wait_for(dock_geometry, 5)
        check("the hotkey shows the dock of 23 items", g is not None)
        time.sleep(0.5)
        g = dock_geometry()
        check(f"the panel stays on the screen: {g}", g is not None and g["X"] >= 0 and g["X"] + g["W"] <= SCREEN_W)
        if g:
            # The pointer goes in within the hotkey's grace (2.5 s), so the
            # screenshot waits until it is there.
            # The menu button: 36 wide, its right edge 42 in from the canvas's.
            # The tiles swell towards the pointer, so aim again once they have.
            button = (g["X"] + g["W"] - 60, g["Y"] + g["H"] - 68)
            check(f"the menu button {button} is on the screen", 0 <= button[0] - 18 and button[0] + 18 <= SCREEN_W)
            ptr.glide(AWAY, button, steps=10)
            for _ in range(3):
                time.sleep(0.3)
                g2 = dock_geometry()
                check(f"the dock stays while the pointer goes to its menu button: {g2}", g2 is not None)
                if g2 is None:
                    return
                button = (g2["X"] + g2["W"] - 60, g2["Y"] + g2["H"] - 68)
                check(f"magnified, the panel and its button stay on the screen: {g2}",
                      g2["X"] >= 0 and g2["X"] + g2["W"] <= SCREEN_W)
                ptr.move(*button)
            time.sleep(0.3)
            shot(shots, "seams-23-items.png")
            g = dock_geometry()
            ptr.down()
            ptr.up()
            opened = wait_for(lambda: (dock_geometry() or {}).get("H", 0) > g["H"] + 60, 3)
            check("a click on it opens the dock menu", bool(opened))
            time.sleep(0.3)
            shot(shots, "seams-23-items-menu.png")


if __name__ == "__main__":
    sys.exit(main())
