#!/usr/bin/env python3
"""The dock by hand, end to end, on a private display (run through
scripts/with-display): the dock shown through the tray's menu; a GTK drag
source drops two files and a folder on it (move mode: the originals go);
a tile dragged onto a GTK drop target delivers its staged copy and leaves
the dock; a right click opens the item menu, "Duplicate" adds a tile, "More…"
then "Compress to ZIP" shows the spinner, then the ZIP tile and its notice;
a click outside the part the dock claims reaches the window below.

    dock_input_e2e.py PROGRAM [SHOTS_DIR]
"""
import os
import pathlib
import subprocess
import sys
import time

from activation_e2e import Windows, centre
from dock_e2e import SHAPE_INPUT, Watcher, dock_window, geometry, shape_covers
from harness import (Pointer, check, data_dir, drag_and_drop, failures, read_store, screenshot, stop_program,
                     wait_for)


def dock_geometry():
    g = geometry(dock_window())
    if g.get("map") != "IsViewable":
        return None
    return {k: int(g[k]) for k in ("X", "Y", "W", "H")}


def names():
    items = read_store("stash.json") or []
    return [i["name"] for i in items]


def tile_centre(g, k, count):
    """Tile k of `count` unmagnified tiles (the pointer away from the dock)."""
    bar_w = 60 * count + 64
    bar_x = (max(bar_w + 56, 246) - bar_w) / 2
    return int(g["X"] + bar_x + 14 + 60 * k + 26), g["Y"] + g["H"] - 68


def menu_row(g, k, count, labels, label):
    """The centre of the row showing `label` of tile k's open item menu."""
    bar_w = 60 * count + 64
    bar_x = (max(bar_w + 56, 246) - bar_w) / 2
    px = min(g["W"] - 218, max(28, bar_x + 14 + 60 * k + 26 - 95))
    i = labels.index(label)
    return int(g["X"] + px + 95), g["Y"] + g["H"] - 105 - 34 * (len(labels) - i)


def item_labels(k, count, expanded):
    """A folder's or a plain file's item menu with the default settings (it has a source path)."""
    rows = ["Open"] + (["Move left"] if k > 0 else []) + (["Move right"] if k + 1 < count else [])
    rows += ["Duplicate", "Release", "Delete File"]
    return rows + (["Compress to ZIP", "Reveal in File Manager", "Copy Path", "Share...", "Email..."]
                   if expanded else ["More\u2026"])


AWAY = (1200, 60)


def drop_from(ptr, src, to):
    """Drags what the source window offers from its middle to `to` and lets go there."""
    drag_and_drop(ptr, centre(src), to)


def drag_tile_out(ptr, at, to):
    """From AWAY onto the tile at `at`, then dragged to `to` and let go there."""
    ptr.glide(AWAY, at, steps=10)
    time.sleep(0.3)
    drag_from_here(ptr, at, to)


def drag_from_here(ptr, at, to):
    """Presses on the tile under the resting pointer, drags it to `to` and lets go."""
    ptr.down()
    ptr.glide(at, (at[0] + 12, at[1] - 12), steps=4)
    ptr.glide((at[0] + 12, at[1] - 12), to, steps=20)
    time.sleep(0.3)
    ptr.up()


def click_at(ptr, at, button=1):
    """Glides from AWAY to the point and clicks there; the pointer stays."""
    ptr.glide(AWAY, at, steps=10)
    time.sleep(0.2)
    ptr.down(button)
    ptr.up(button)


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    work = pathlib.Path(os.environ["HOME"]) / "drops"
    folder = work / "Folder"
    folder.mkdir(parents=True)
    (folder / "big.bin").write_bytes(os.urandom(48 << 20))  # long enough to see the spinner
    (folder / "note.txt").write_text("inside\n")
    originals = [work / "alpha.txt", work / "beta.txt", folder]
    originals[0].write_text("alpha\n")
    originals[1].write_text("beta\n")
    received = work / "received.txt"
    data_dir().mkdir(parents=True, exist_ok=True)

    ptr = Pointer()
    windows = Windows()
    watcher = Watcher()
    proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        if not watcher.show_dock():
            return 1
        g = wait_for(dock_geometry, 5)
        check(f"the empty dock is shown {g}", g is not None)
        time.sleep(0.5)
        win = dock_window()
        bar_mid = (g["W"] // 2, g["H"] - 68)
        above = (g["W"] // 2, 10)
        inside, outside = shape_covers(win, [bar_mid, above], SHAPE_INPUT)
        check(f"the input shape holds the bar and not the area above it ({inside}, {outside})",
              inside and not outside)

        # Drop-in: two files and a folder from another program.
        source, src = windows.start("source", "files", *originals, title="PebbleCove Test Source")
        drop_at = (g["X"] + bar_mid[0], g["Y"] + bar_mid[1])
        drop_from(ptr, src, drop_at)
        got = wait_for(lambda: sorted(names()) if len(names()) == 3 else None, 15)
        check(f"three items staged: {names()}", got == ["Folder", "alpha.txt", "beta.txt"])
        check("move mode: the originals are gone", wait_for(lambda: not any(p.exists() for p in originals), 5))
        windows.stop(source)
        ptr.glide(drop_at, AWAY, steps=5)
        time.sleep(0.8)
        if shots:
            screenshot(shots / "dock-dropped.png")

        # Drag-out: alpha.txt onto a drop target.
        _, tgt = windows.start("target", received, 700, 250, title="PebbleCove Test Target")
        g = dock_geometry()
        order = names()
        at = tile_centre(g, order.index("alpha.txt"), len(order))
        drag_tile_out(ptr, at, centre(tgt))
        uri = wait_for(lambda: received.exists() and received.read_text().strip(), 5)
        check(f"the target received the staged copy: {uri!r}",
              bool(uri) and uri.startswith("file://") and "/pebblecove/" in uri and uri.endswith("/alpha.txt"))
        left = wait_for(lambda: "alpha.txt" not in names(), 5)
        check(f"alpha.txt left the dock: {names()}", bool(left))
        ptr.glide(centre(tgt), AWAY, steps=5)
        time.sleep(0.8)

        # The item menu: Duplicate.
        def open_menu(name):
            g0 = dock_geometry()
            order = names()
            k = order.index(name)
            at = tile_centre(g0, k, len(order))
            click_at(ptr, at, 3)
            ptr.glide(at, AWAY, steps=5)  # the menu stays; the tiles settle unmagnified
            time.sleep(0.8)
            return k, len(order)

        k, count = open_menu("Folder")
        if shots:
            screenshot(shots / "dock-item-menu.png")
        g = dock_geometry()
        row = menu_row(g, k, count, item_labels(k, count, False), "Duplicate")
        click_at(ptr, row)
        added = wait_for(lambda: names().count("Folder") == 2, 10)
        check(f"Duplicate added a tile: {names()}", bool(added))
        ptr.glide(row, AWAY, steps=5)
        time.sleep(0.8)

        # More… then Compress to ZIP on the first folder.
        k, count = open_menu("Folder")
        g = dock_geometry()
        row = menu_row(g, k, count, item_labels(k, count, False), "More\u2026")
        click_at(ptr, row)
        ptr.glide(row, AWAY, steps=5)
        time.sleep(0.8)
        g = dock_geometry()
        row = menu_row(g, k, count, item_labels(k, count, True), "Compress to ZIP")
        click_at(ptr, row)
        ptr.glide(row, AWAY, steps=5)
        time.sleep(0.3)
        if shots:
            screenshot(shots / "dock-compressing.png")
        zipped = wait_for(lambda: "Folder.zip" in names(), 30)
        check(f"a zip tile replaced the folder: {names()}", bool(zipped))
        notices = wait_for(lambda: [n for n in (read_store("notifications.json") or [])
                                    if n.get("title") == "Zipped \"Folder\""], 5)
        check(f"the Zipped notice was raised: {notices}", bool(notices))
        time.sleep(0.8)
        if shots:
            screenshot(shots / "dock-zipped.png")

        # A click where the dock takes nothing reaches the window beneath.
        g = dock_geometry()
        windows.stop_all()
        _, below = windows.start("target", received, g["X"], g["Y"] - 10, title="PebbleCove Test Target")
        # Above the bar, left of the tiles: no tooltip, no menu, so not the dock's.
        ptr.move(g["X"] + 20, g["Y"] + 40)
        time.sleep(0.2)
        ptr.down()
        ptr.up()
        clicks = wait_for(lambda: [l for l in received.read_text().splitlines() if l.startswith("click")], 5)
        check(f"the click above the bar reached the window below: {clicks}", bool(clicks))
    finally:
        windows.stop_all()
        stop_program(proc)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
