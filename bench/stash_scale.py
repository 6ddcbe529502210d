#!/usr/bin/env python3
"""A large stash in the real program, on the private display that
scripts/with-display gives (bench/stash_scale.sh runs it per size):

  - one "stash-changed" (a selection toggle asked from the settings page)
    until the page's handlers have run (the last, where a toggle brings more
    than one), and until its payload is parsed once more after them, median
    of RUNS: first for the settings page as it is (its handlers take the
    event as a signal, so it comes without the list), then with a listener
    that reads the list, as a view that shows it does;
  - the proportional set size (PSS) of the program and its web processes
    1.5 s after the last change and 15 s later, and the UI process's peak
    resident memory.

    stash_scale.py PROGRAM ITEMS [RUNS]
    stash_scale.py --floor FLOOR_PROGRAM      # the floor's PSS alone
"""
import os
import pathlib
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
from harness import Program, data_dir, wait_for  # noqa: E402

RECORDER = """
  if (!window.__scaleDone) {
    window.__scaleDone = {t: 0, n: 0};
    const receiver = window.__PEBBLECOVE_IPC__;
    const deliver = receiver.event;
    receiver.event = (name, payload) => {
      const r = deliver(name, payload);
      if (name === 'stash-changed') {
        // The page's own handlers parse the text only where they read it.
        window.__scaleDone.t = performance.now();
        const list = JSON.parse(payload);
        window.__scaleDone.items = list === null ? 0 : list.length;
        window.__scaleDone.parsed = performance.now();
        window.__scaleDone.n += 1;
      }
      return r;
    };
  }"""

# Every "stash-changed" a toggle brings, until the last one's handler ran:
# the events of the one before are let pass first (a quiet 300 ms).
TOGGLE = """
  const done = window.__scaleDone;
  const quiet = async () => {
    for (let n = -1; n !== done.n;) {
      n = done.n;
      await new Promise((r) => setTimeout(r, 300));
    }
  };
  await quiet();
  const n0 = done.n;
  const t0 = performance.now();
  window.webkit.messageHandlers.pebblecove.postMessage(JSON.stringify(
      {cmd: 'toggle_stash_selection', args: {id: arguments[0]}}));
  while (done.n === n0) await new Promise((r) => setTimeout(r, 1));
  await quiet();
  return [done.t - t0, done.n - n0, done.items, done.parsed - t0];"""


def tree(root):
    """The process and its descendants."""
    children = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(pid))
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def field(path, name):
    with open(path) as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def pss_mib(pids):
    total = 0
    for pid in pids:
        try:
            total += field(f"/proc/{pid}/smaps_rollup", "Pss")
        except OSError:
            pass
    return total / 1024


def program_pid(binary, driver_pid):
    for pid in tree(driver_pid):
        try:
            if os.readlink(f"/proc/{pid}/exe") == os.path.realpath(binary):
                return pid
        except OSError:
            pass
    return None


def floor(binary):
    proc = subprocess.Popen([binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "PebbleCove floor"],
                                        capture_output=True).returncode == 0, 30)
        time.sleep(3)
        print(f"stash_scale: floor PSS {pss_mib(tree(proc.pid)):.0f} MiB (all processes)")
    finally:
        proc.terminate()
        proc.wait(timeout=10)


def main():
    if sys.argv[1] == "--floor":
        return floor(sys.argv[2])
    binary, items = sys.argv[1], int(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    folder = data_dir()
    subprocess.run([sys.executable, str(HERE / "seed_stash.py"), str(items), str(folder / "stash.json"),
                    str(folder / "pebblecove")], check=True)
    with Program(binary) as app:
        app.window("main")
        app.first_render_ready(60)
        # The list is in once the page's command answers it whole.
        ids = [item["id"] for item in app.invoke("get_stash_items")["value"]]
        assert len(ids) == items, (len(ids), items)
        app.run(RECORDER)

        def measure(what):
            toggles = [app.run_async(TOGGLE, ids[i % len(ids)]) for i in range(runs + 1)][1:]
            times = [t for t, _, _, _ in toggles]
            parsed = [p for _, _, _, p in toggles]
            events = sorted({n for _, n, _, _ in toggles})
            last_items = sorted({k for _, _, k, _ in toggles})
            print(f"stash_scale: {items} items, {what}: one toggle's stash-changed "
                  f"({'/'.join(map(str, events))} event(s), the last with {'/'.join(map(str, last_items))} item(s)) "
                  f"until the page's handlers ran: median {statistics.median(times):.1f} ms "
                  f"({' '.join(f'{t:.1f}' for t in times)}); "
                  f"and its payload parsed once: median {statistics.median(parsed):.1f} ms "
                  f"({' '.join(f'{t:.1f}' for t in parsed)})")

        pid = program_pid(binary, app.driver.pid)

        def memory(what):
            time.sleep(1.5)  # the debounced save runs
            pids = tree(pid) if pid else []

            def split():
                parts = [f"{pss_mib([p]):.0f}" for p in pids]
                return f"{pss_mib(pids):.0f} MiB (the program {parts[0]}, its helpers {' + '.join(parts[1:])})"
            soon = split()
            # WebKit lets go of the script values it made of the texts a while
            # after the last one.
            time.sleep(15)
            print(f"stash_scale: {items} items, {what}: PSS {soon} 1.5 s after the last change, "
                  f"{split()} after 15 s more; UI process peak RSS "
                  f"{field(f'/proc/{pid}/status', 'VmHWM') / 1024:.0f} MiB")

        # The settings page as it is: its handlers take the event as a signal.
        measure("the settings page")
        memory("the settings page")
        # A view that reads the list, as the quick preview does.
        answer = app.invoke("plugin:event|listen", {"event": "stash-changed"})
        assert answer.get("ok"), answer
        measure("a page that reads the list")
        memory("a page that reads the list")

if __name__ == "__main__":
    main()
