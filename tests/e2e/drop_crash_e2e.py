#!/usr/bin/env python3
"""A move-mode drop on the dock killed with SIGKILL part way, end to end, on
a private display (run through scripts/with-display): 200 files of 2 MB
killed 0.3, 0.6 and 1.0 s after the drop, then 1,000 small files killed
at the same times. After each restart (its start sweeps the staged
folders the stash does not list) every original is still in place or listed
in the stash with its whole staged copy: none is lost.

    drop_crash_e2e.py PROGRAM
"""
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time

from activation_e2e import Windows, centre
from dock_e2e import Watcher
from dock_input_e2e import AWAY, dock_geometry
from harness import Pointer, check, data_dir, failures, read_store, stop_program, wait_for

ROUNDS = [(count, size, at) for count, size in ((200, 2 << 20), (1000, 64)) for at in (0.3, 0.6, 1.0)]


def start(program, watcher):
    watcher.items.clear()
    return subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def drop(ptr, windows, watcher, paths):
    """Drags `paths` from a GTK source onto the shown dock; the time of the release."""
    if not watcher.show_dock():
        return None
    g = wait_for(dock_geometry, 10)
    check(f"the dock is shown {g}", g is not None)
    if g is None:
        return None
    time.sleep(0.5)
    source, src = windows.start("source", "files", *paths, title="PebbleCove Test Source")
    at = centre(src)
    ptr.move(*at)
    ptr.down()
    ptr.glide(at, (at[0] + 30, at[1]), steps=5)
    drop_at = (g["X"] + g["W"] // 2, g["Y"] + g["H"] - 68)
    ptr.glide((at[0] + 30, at[1]), drop_at, steps=20)
    time.sleep(0.3)
    ptr.up()
    released = time.monotonic()
    return source, released


def lost_files(originals, size):
    """The originals neither in place nor listed with their whole staged copy."""
    listed = {i["path"]: i.get("stagedPath") for i in (read_store("stash.json") or [])}
    lost = []
    for p in originals:
        if p.exists():
            continue
        staged = listed.get(str(p))
        if not staged or not os.path.exists(staged) or os.path.getsize(staged) != size:
            lost.append(p.name)
    return lost


def main():
    program = sys.argv[1]
    home = pathlib.Path(os.environ["HOME"])
    block = os.urandom(2 << 20)
    ptr = Pointer()
    windows = Windows()
    watcher = Watcher()
    for n, (count, size, kill_at) in enumerate(ROUNDS):
        work = home / f"drop-{n}"
        work.mkdir(parents=True)
        originals = [work / f"file-{i:04}.bin" for i in range(count)]
        for p in originals:
            p.write_bytes(block[:size])
        shutil.rmtree(data_dir(), ignore_errors=True)
        label = f"{count} files of {size} bytes killed {kill_at} s after the drop"

        proc = start(program, watcher)
        dropped = drop(ptr, windows, watcher, originals)
        if dropped is None:
            proc.kill()
            proc.wait()
            break
        source, released = dropped
        time.sleep(max(0.0, released + kill_at - time.monotonic()))
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        windows.stop(source)
        ptr.move(*AWAY)
        gone = sum(not p.exists() for p in originals)

        # The next start sweeps the staged folders the saved stash does not list.
        proc = start(program, watcher)
        check(f"{label}: the program starts again", wait_for(lambda: watcher.items, 30))
        stop_program(proc)
        lost = lost_files(originals, size)
        listed = len(read_store("stash.json") or [])
        check(f"{label}: {gone} original(s) gone, {listed} listed, {len(lost)} lost {lost[:5]}", not lost)
        shutil.rmtree(work, ignore_errors=True)
    windows.stop_all()
    print("FAILED: " + "; ".join(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
