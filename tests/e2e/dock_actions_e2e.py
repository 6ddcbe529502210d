#!/usr/bin/python3
"""The item menu's Delete File, Release and Share in the real program, on a
private display (run through scripts/with-display):

  - "Duplicate" on report.dat adds a tile whose source is the first item's
    staged copy; "Delete File" on that duplicate asks first: Return and
    Escape answer Cancel (nothing changes), "Delete" removes the duplicate
    and nothing else: the first item's staged copy and the user's file stay,
    nothing goes to the Trash;
  - the first item's "Release" then puts the user's file back;
  - "Delete File" on an item whose file is gone raises the Trash's refusal;
  - "Share..." asks a stand-in OpenURI portal on the bus to let the user
    choose an application for the staged file.

    dock_actions_e2e.py PROGRAM [SHOTS_DIR]
"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

from dock_e2e import Watcher, staged_item
from dock_input_e2e import AWAY, click_at, dock_geometry, menu_row, names, tile_centre
from harness import Pointer, check, data_dir, envelope, failures, read_store, screenshot, stop_program, wait_for
from harness import x_window

HERE = pathlib.Path(__file__).resolve().parent
DIALOG = "^Delete File$"


def labels(k, count, expanded):
    """A plain file's item menu with the default settings (it has a source path)."""
    rows = ["Open"] + (["Move left"] if k > 0 else []) + (["Move right"] if k + 1 < count else [])
    rows += ["Duplicate", "Release", "Delete File"]
    return rows + (["Reveal in File Manager", "Copy Path", "Share...", "Email..."] if expanded else ["More\u2026"])


def items():
    return read_store("stash.json") or []


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80", *keys], check=True, timeout=10)


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else pathlib.Path(tempfile.mkdtemp())
    home = pathlib.Path(os.environ["HOME"])
    docs = home / "docs"
    docs.mkdir()
    original = docs / "report.dat"
    original.write_bytes(b"the report\n")
    data = data_dir()
    data.mkdir(parents=True, exist_ok=True)
    report = staged_item(data, "report.dat", b"the report\n")
    report["path"] = str(original)
    gone = staged_item(data, "gone.dat", b"gone\n")
    gone["path"] = str(docs / "gone.dat")  # the user's file is no longer there
    (data / "stash.json").write_text(envelope([report, gone]))
    trash = pathlib.Path(os.environ["XDG_DATA_HOME"]) / "Trash" / "files"

    ptr = Pointer()
    watcher = Watcher()
    proc = portal = None
    try:
        calls = home / "portal.txt"
        portal = subprocess.Popen(["/usr/bin/python3", str(HERE / "portal_standin.py"), str(calls)],
                                  stdout=subprocess.PIPE, text=True)
        check("the stand-in portal owns its name", portal.stdout.readline().strip() == "ready")
        proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if not watcher.show_dock():
            return 1
        check("the dock is shown", wait_for(dock_geometry, 10) is not None)
        time.sleep(0.8)

        def choose(name, label, index=None, expanded=False, shot=None):
            """Right-clicks the tile of `name` (the index-th of that name) and
            clicks the row; a screenshot of the open menu goes to shot."""
            g = dock_geometry()
            order = names()
            k = index if index is not None else order.index(name)
            at = tile_centre(g, k, len(order))
            click_at(ptr, at, 3)
            ptr.glide(at, AWAY, steps=5)
            time.sleep(0.8)
            if expanded:
                row = menu_row(dock_geometry(), k, len(order), labels(k, len(order), False), "More\u2026")
                click_at(ptr, row)
                ptr.glide(row, AWAY, steps=5)
                time.sleep(0.8)
            if shot:
                screenshot(shots / shot)
            row = menu_row(dock_geometry(), k, len(order), labels(k, len(order), expanded), label)
            click_at(ptr, row)
            ptr.glide(row, AWAY, steps=5)

        # Duplicate: its source is the first item's staged copy.
        choose("report.dat", "Duplicate")
        dup = wait_for(lambda: next((i for i in items() if i["name"] == "report.dat" and i["id"] != report["id"]),
                                    None), 10)
        check(f"Duplicate added a tile whose source is the first staged copy {dup}",
              bool(dup) and dup["path"] == report["stagedPath"])
        if not dup:
            return 1
        time.sleep(0.8)
        dup_index = names().index("report.dat", names().index("report.dat") + 1)

        # Share: the portal is asked to let the user choose an application.
        choose("report.dat", "Share...", expanded=True, shot="dock-share-menu.png")
        got = wait_for(lambda: calls.exists() and calls.read_text().splitlines(), 10)
        check(f"Share asked the portal to let the user choose for the staged file {got}",
              bool(got) and [json.loads(c) for c in got] == [
                  {"method": "OpenFile", "path": report["stagedPath"], "ask": True}])
        time.sleep(0.8)

        # The question: Return and Escape cancel.
        for answer in ("Return", "Escape"):
            choose("report.dat", "Delete File", dup_index)
            shown = wait_for(lambda: x_window(DIALOG), 10)
            check(f"the delete question is shown {shown}", shown is not None)
            if answer == "Return":
                screenshot(shots / "dock-delete-question.png")
            key(answer)
            check(f"{answer} closes the question", wait_for(lambda: x_window(DIALOG) is None, 10))
            time.sleep(0.5)
            check(f"{answer} deletes nothing: {names()}", names().count("report.dat") == 2)

        # Delete: the focus moves from Cancel to Delete.
        choose("report.dat", "Delete File", dup_index)
        check("the delete question is shown again", wait_for(lambda: x_window(DIALOG), 10) is not None)
        key("Tab", "space")
        left = wait_for(lambda: names().count("report.dat") == 1, 10)
        check(f"Delete removed the duplicate only: {[(i['name'], i['id']) for i in items()]}",
              bool(left) and [i["id"] for i in items()] == [report["id"], gone["id"]])
        time.sleep(1.0)
        check("the first item's staged copy is still there",
              pathlib.Path(report["stagedPath"]).read_bytes() == b"the report\n")
        check("the user's file is still there", original.read_bytes() == b"the report\n")
        check(f"nothing went to the Trash: {sorted(trash.glob('*')) if trash.exists() else []}",
              not trash.exists() or not any(trash.iterdir()))
        screenshot(shots / "dock-delete-duplicate.png")

        # Release of the first item puts the user's file back.
        original.unlink()
        choose("report.dat", "Release")
        back = wait_for(lambda: original.exists() and original.read_bytes(), 10)
        check(f"Release put report.dat back: {back!r}", back == b"the report\n")
        wait_for(lambda: names() == ["gone.dat"], 10)
        time.sleep(0.8)

        # A file that cannot go to the Trash: the system's message.
        choose("gone.dat", "Delete File")
        check("the delete question is shown for gone.dat", wait_for(lambda: x_window(DIALOG), 10) is not None)
        key("Tab", "space")
        check("gone.dat left the dock", wait_for(lambda: names() == [], 10))
        time.sleep(1.5)
        screenshot(shots / "dock-trash-failed.png")
    finally:
        if proc:
            stop_program(proc)
        if portal:
            portal.terminate()
            portal.wait(timeout=10)

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
