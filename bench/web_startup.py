#!/usr/bin/env python3
"""The front end's weight and each web window's start, in the real program:

  - the gzip size (level 9) of every built asset and their total;
  - for each window, from its creation (the time the framework hands the
    page) to its web view's load start (performance.timeOrigin), and from
    there to the view's first commit (the "pebblecove:first-render" mark),
    best and median over RUNS launches, each in a fresh HOME.

Run through bench/web_startup.sh, which gives it a private display.

    web_startup.py PROGRAM WEB_DIST [RUNS]
"""
import gzip
import os
import pathlib
import statistics
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from harness import Program  # noqa: E402

WINDOWS = ["main", "notifications", "stash-search", "quick-preview"]
TIMES = """
const m = window.__PEBBLECOVE_METADATA__.currentWindow;
const mark = performance.getEntriesByName('pebblecove:first-render')[0];
return mark ? [performance.timeOrigin - m.createdAt, mark.startTime] : null;"""


def asset_sizes(dist):
    rows = []
    for path in sorted(p for p in dist.rglob("*") if p.is_file()):
        data = path.read_bytes()
        rows.append((str(path.relative_to(dist)), len(data), len(gzip.compress(data, 9))))
    return rows


def fresh_env(root, i):
    home = pathlib.Path(root) / f"home-{i}"
    env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / "data"), XDG_STATE_HOME=str(home / "state"),
               XDG_CONFIG_HOME=str(home / "config"), XDG_CACHE_HOME=str(home / "cache"),
               XDG_RUNTIME_DIR=str(home / "run"))
    for key in ("XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        pathlib.Path(env[key]).mkdir(parents=True, exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    return env


def one_launch(program, env):
    times = {}
    with Program(program, env=env) as app:
        for label in WINDOWS:
            if label == "stash-search":
                app.window("main").emit("dock-open-search", None)
            if label == "quick-preview":
                item = app.window("main").invoke("add_text_to_stash", {"content": "bench"})["value"]
                app.window("main").invoke("open_quick_preview", {"itemId": item["id"]})
            app.window(label)
            times[label] = app.wait_until(TIMES, 30, 0.02)
    time.sleep(0.5)  # the program ends with the session
    return times


def main():
    program, dist = sys.argv[1], pathlib.Path(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    rows = asset_sizes(dist)
    for name, raw, packed in rows:
        print(f"web_startup: {name}: {raw} bytes, gzip {packed} bytes")
    print(f"web_startup: total: {sum(r[1] for r in rows)} bytes, gzip {sum(r[2] for r in rows)} bytes")

    samples = {label: ([], []) for label in WINDOWS}
    with tempfile.TemporaryDirectory() as root:
        for i in range(runs):
            for label, (to_load, to_render) in one_launch(program, fresh_env(root, i)).items():
                samples[label][0].append(to_load)
                samples[label][1].append(to_render)
    for label, (to_load, to_render) in samples.items():
        print(f"web_startup: {label}: creation to load start best {min(to_load):.1f} ms, median "
              f"{statistics.median(to_load):.1f} ms; load start to first render best {min(to_render):.1f} ms, "
              f"median {statistics.median(to_render):.1f} ms ({runs} launches)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
