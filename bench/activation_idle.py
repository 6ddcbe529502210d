#!/usr/bin/env python3
"""Wakeups and CPU of the activation engine ("pebblecove-engi") and its
input monitors ("pebblecove-xi2") in the real program, read from
/proc/<pid>/task/*/status (voluntary and involuntary context switches) and
/proc/<pid>/task/*/schedstat (time on a CPU, in ns), over a quiet period
and over a file drag resting at the screen edge.

Run through bench/activation_idle.sh.

    activation_idle.py PROGRAM IDLE_SECONDS DRAG_SECONDS
"""
import os
import pathlib
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
from harness import Pointer, Program, wait_for, x_window  # noqa: E402

THREADS = {"pebblecove-engi": "engine", "pebblecove-xi2": "monitor"}


def program_pid(driver_pid):
    """The program the driver started: the driver's child with our name."""
    for task in pathlib.Path(f"/proc/{driver_pid}/task").iterdir():
        for child in (task / "children").read_text().split():
            if pathlib.Path(f"/proc/{child}/comm").read_text().strip() == "pebblecove":
                return int(child)
    return None


def sample(pid):
    """{role: (context switches, cpu seconds)} summed over the role's threads."""
    out = {role: [0, 0.0] for role in THREADS.values()}
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            comm = (task / "comm").read_text().strip()
            if comm not in THREADS:
                continue
            status = dict(line.split(":", 1) for line in (task / "status").read_text().splitlines() if ":" in line)
            switches = int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"])
            cpu = int((task / "schedstat").read_text().split()[0]) / 1e9
        except (FileNotFoundError, ProcessLookupError):
            continue
        role = THREADS[comm]
        out[role][0] += switches
        out[role][1] += cpu
    return out


def report(name, before, after, seconds):
    for role in THREADS.values():
        wakes = (after[role][0] - before[role][0]) / seconds
        cpu = 100 * (after[role][1] - before[role][1]) / seconds
        print(f"{name:8} {role:8} {wakes:8.1f} wakeups/s {cpu:6.2f} % of a core", flush=True)


def main():
    program, idle_s, drag_s = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    work = pathlib.Path(os.environ["HOME"]) / "bench"
    work.mkdir(parents=True, exist_ok=True)
    (work / "notes.txt").write_text("a file to drag\n")
    with Program(program) as app:
        app.window("main").first_render_ready()
        app.invoke("start_activation")
        pid = program_pid(app.driver.pid)
        if not pid or not wait_for(lambda: all(sample(pid)[r][0] for r in THREADS.values()), 10):
            print("activation_idle: engine or monitor thread not found", file=sys.stderr)
            return 1
        ptr = Pointer()
        ptr.move(900, 300)
        time.sleep(1)

        before = sample(pid)
        time.sleep(idle_s)
        report("idle", before, sample(pid), idle_s)

        source = subprocess.Popen(["/usr/bin/python3", str(HERE.parent / "tests/e2e/drag_windows.py"), "source",
                                   "file", str(work / "notes.txt")], stdout=subprocess.PIPE, text=True)
        try:
            source.stdout.readline()
            g = wait_for(lambda: x_window("^PebbleCove Test Source$"), 10)
            start = (g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2)
            ptr.move(*start)
            ptr.down()
            ptr.glide(start, (400, 760), steps=20)
            time.sleep(0.5)  # the dwell fires; the drag goes on, resting
            before = sample(pid)
            time.sleep(drag_s)
            report("dragging", before, sample(pid), drag_s)
            ptr.glide((400, 760), start, steps=10)
            ptr.up()
        finally:
            source.terminate()
            source.wait(timeout=10)
    return 0


if __name__ == "__main__":
    sys.exit(main())
