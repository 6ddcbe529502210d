#!/usr/bin/env python3
"""The notification overlay and the page's appearance in the real program
(run through scripts/with-display):

  - with no toast a click in the overlay's area reaches the window beneath,
    with one toast the overlay takes a click on it and no other;
  - a notice sent from the settings page, as notifyToast sends it, shows in
    the overlay, its markup as typed;
  - three notices stack newest first and are all gone 7 s after the last;
  - a two-item job sent as "conversion-progress" events runs to
    "Converted 2 items (-3.4 KB)" and goes 4.5 s later;
  - the theme preference sets data-theme in every window ("system" removes
    it) and reduced motion makes animations take 0.01ms;
  - screenshots of a notice, a running and a failed job, dark and light.

    overlay_e2e.py PROGRAM [SCREENSHOT_DIR]
"""
import pathlib
import sys
import time

from harness import Program, click, screenshot, set_general, wait_for, x_window

failures = []


def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


TOASTS = """
return [...document.querySelectorAll('[data-toast]')].map((t) => {
  const title = t.querySelector('[data-toast-title]');
  const bar = t.querySelector('.h-full.rounded-full');
  return {
    id: t.dataset.toast,
    title: title.textContent,
    titleElements: title.children.length,
    text: t.textContent,
    badge: t.querySelector('[data-badge]')?.dataset.badge ?? null,
    spinner: !!t.querySelector('.pc-spinner'),
    bar: bar ? Math.round(100 * bar.getBoundingClientRect().width / bar.parentElement.getBoundingClientRect().width) : null,
  };
});"""


def job(job_id, phase, completed, total, name="", delta=0):
    return {"jobId": job_id, "completed": completed, "total": total, "currentName": name, "phase": phase,
            "message": None, "deltaBytes": delta}


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    with Program(program) as app:
        app.window("main").first_render_ready()
        app.window("notifications").first_render_ready()
        time.sleep(0.5)  # the overlay's listeners register right after its first render

        def toasts():
            return app.window("notifications").run(TOASTS)

        def send(event, payload):
            answer = app.window("main").emit(event, payload)
            if not answer.get("ok"):
                raise SystemExit(f"emit {event}: {answer}")

        check("with no toast the overlay window is not mapped", x_window("^PebbleCove Notifications$") is None)
        # Its place: 16 px in from the top-right corner of the 1280 x 800 screen.
        ox, oy, ow, oh = 1280 - 340 - 16, 16, 340, 560

        # Click-through: the settings window moved under the overlay records presses.
        main = app.window("main")
        main.invoke("plugin:window|set_position", {"x": ox - 120, "y": max(0, oy - 10)})
        time.sleep(0.5)
        main.run("window.__presses = 0; document.addEventListener('mousedown', () => window.__presses++);")
        app.window("notifications").run(
            "window.__presses = 0; document.addEventListener('mousedown', () => window.__presses++);")
        px, py = ox + ow // 2, oy + oh - 60
        click(px, py)
        check("with no toast a click in the overlay's area reaches the window beneath",
              app.window("main").run("return window.__presses") == 1
              and app.window("notifications").run("return window.__presses") == 0)
        send("dock-notify", {"kind": "info", "title": "Takes the mouse", "message": None})
        wait_for(lambda: len(toasts()) == 1, 5)
        time.sleep(0.6)
        box = app.window("notifications").run(
            "const r = document.querySelector('[data-toast]').getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 3), Math.round(r.top + r.height / 2)];")
        click(ox + box[0], oy + box[1])
        check("with one toast a click on it is the overlay's",
              app.window("main").run("return window.__presses") == 1
              and app.window("notifications").run("return window.__presses") == 1)
        click(px, py)
        check("and a click in the overlay's area beside the toast reaches the window beneath",
              app.window("main").run("return window.__presses") == 2
              and app.window("notifications").run("return window.__presses") == 1)
        wait_for(lambda: toasts() == [], 8)
        time.sleep(0.3)
        click(ox + box[0], oy + box[1])
        check("once the toast has gone a click where it was reaches the window beneath",
              app.window("main").run("return window.__presses") == 3)
        main.invoke("plugin:window|set_position", {"x": 40, "y": 40})

        # A notice from a page, with markup in its title and message.
        title = "<b>Saved</b> & <i>kept</i>"
        message = "<img src=x onerror=\"document.title='pwned'\">"
        send("dock-notify", {"kind": "warn", "title": title, "message": message})
        shown = wait_for(lambda: toasts(), 5)
        check(f"a notice from the settings page shows in the overlay {shown}",
              len(shown) == 1 and shown[0]["title"] == title and shown[0]["badge"] == "warn")
        check("its markup shows as typed, nothing of it is parsed",
              shown and shown[0]["titleElements"] == 0 and message in shown[0]["text"]
              and app.window("notifications").run("return document.title") == "PebbleCove")
        wait_for(lambda: toasts() == [], 8)

        # Three notices: newest first; all gone 7 s after the last.
        for i in (1, 2, 3):
            send("dock-notify", {"kind": "info", "title": f"Notice {i}", "message": f"number {i}"})
        last = time.time()
        stack = wait_for(lambda: len(toasts()) == 3 and toasts(), 5)
        check(f"three notices stack newest first {[t['title'] for t in stack or []]}",
              bool(stack) and [t["title"] for t in stack] == ["Notice 3", "Notice 2", "Notice 1"])
        gone = wait_for(lambda: toasts() == [], 7.0 - (time.time() - last), 0.1)
        check(f"all gone 7 s after the last ({time.time() - last:.1f} s)", gone is True)

        # A two-item job.
        send("conversion-progress", job("e2e-job", "started", 0, 2))
        first = wait_for(lambda: toasts(), 5)
        check(f"job started: Converting 0 of 2 with an empty bar {first}",
              bool(first) and first[0]["title"] == "Converting 0 of 2" and first[0]["spinner"] and first[0]["bar"] == 0)
        send("conversion-progress", job("e2e-job", "progress", 1, 2, "one.png", -1741))
        time.sleep(1.0)  # the bar springs to its width
        half = toasts()
        check(f"one of two: its name and a half-full bar {half}",
              len(half) == 1 and half[0]["title"] == "Converting 1 of 2" and "one.png" in half[0]["text"]
              and half[0]["bar"] == 50)
        send("conversion-progress", job("e2e-job", "progress", 2, 2, "two.png", -3482))
        send("conversion-progress", job("e2e-job", "done", 2, 2, "", -3482))
        ended = time.time()
        final = wait_for(lambda: (t := toasts()) and t[0]["title"].startswith("Converted") and t, 5)
        check(f"the job ends as Converted 2 items (-3.4 KB) {final}",
              bool(final) and len(final) == 1 and final[0]["title"] == "Converted 2 items (-3.4 KB)"
              and final[0]["badge"] == "info" and not final[0]["spinner"])
        gone = wait_for(lambda: toasts() == [], 4.5 + 1.5 - (time.time() - ended), 0.1)
        check(f"the finished job goes 4.5 s after its last event ({time.time() - ended:.1f} s)",
              gone is True and time.time() - ended >= 4.4)

        # The system accent, when the back end can tell it.
        accent = app.window("main").invoke("get_system_accent")
        if accent.get("ok"):
            c = accent["value"]
            shown = app.window("notifications").run(
                "return document.documentElement.style.getPropertyValue('--accent-rgb')")
            check(f"the overlay's accent is the system accent {c} ({shown!r})", shown == f"{c['r']} {c['g']} {c['b']}")
        else:
            print(f"skip the system accent: {accent.get('error')}")

        # The theme in every window; "system" removes the attribute.
        app.window("main").emit("dock-open-search", None)
        app.window("stash-search").first_render_ready()
        time.sleep(0.5)
        windows = ["main", "notifications", "stash-search"]

        def themes():
            return {w: app.window(w).run("return document.documentElement.getAttribute('data-theme')")
                    for w in windows}

        carried = set_general(app.window("main"), theme="light")
        light = wait_for(lambda: set(themes().values()) == {"light"} and themes(), 5)
        check(f"theme light (by {carried}) sets data-theme in every window {themes()}", bool(light))
        if carried == "command":
            # A window built after the change reads the theme from get_preferences.
            check("the search window closes", app.close("stash-search"))
            app.window("main").emit("dock-open-search", None)
            app.labels()
            app.window("stash-search").first_render_ready()
            check("a window opened later starts in the stored theme",
                  bool(app.wait_until("return document.documentElement.getAttribute('data-theme') === 'light'", 5)))
        else:
            print("skip a window opened later reads the stored theme: no update_preferences command yet")
        set_general(app.window("main"), theme="dark")
        check("theme dark sets it to dark", bool(wait_for(lambda: set(themes().values()) == {"dark"}, 5)))
        set_general(app.window("main"), theme="system")
        check(f"theme system removes it {themes()}", bool(wait_for(lambda: set(themes().values()) == {None}, 5)))

        # Reduced motion: every animation and transition takes 0.01ms.
        probe = ("let p = document.getElementById('e2e-probe');"
                 "if (!p) { p = document.createElement('div'); p.id = 'e2e-probe'; p.className = 'pc-spinner';"
                 "  p.style.transition = 'opacity 0.3s'; document.body.append(p); }"
                 "const s = getComputedStyle(p); return [s.animationDuration, s.transitionDuration,"
                 " document.documentElement.dataset.reducedMotion];")
        before = {w: app.window(w).run(probe) for w in windows}
        set_general(app.window("main"), reducedMotion=True)
        reduced = wait_for(lambda: all(app.window(w).run(probe)[2] == "true" for w in windows) and
                           {w: app.window(w).run(probe) for w in windows}, 5)
        check(f"motion before: {before}", all(v[0] == "0.75s" and v[1] == "0.3s" for v in before.values()))
        check(f"reduced motion on gives 0.01ms durations in every window: {reduced}",
              bool(reduced) and all(v[0] in ("0.01ms", "1e-05s", "0.00001s") and v[0] == v[1]
                                    for v in reduced.values()))
        set_general(app.window("main"), reducedMotion=False)

        # Screenshots: a notice, a running job and a failed job, dark and light.
        if shots:
            for theme in ("dark", "light"):
                set_general(app.window("main"), theme=theme)
                wait_for(lambda: app.window("notifications").run(
                    "return document.documentElement.getAttribute('data-theme')") == theme, 5)
                send("dock-notify", {"kind": "info", "title": "Added report.pdf",
                                     "message": "Drag it out of the dock when you need it."})
                send("conversion-progress", job(f"run-{theme}", "started", 0, 3))
                send("conversion-progress", job(f"run-{theme}", "progress", 1, 3, "holiday-photo.jpg", -20480))
                send("conversion-progress", job(f"fail-{theme}", "started", 0, 2))
                send("conversion-progress", job(f"fail-{theme}", "error", 2, 2))
                time.sleep(1.2)
                path = screenshot(shots / f"overlay-{theme}.png", (ox - 20, oy, ow + 20, 300))
                print(f"screenshot {path}")
                send("conversion-progress", job(f"run-{theme}", "done", 3, 3, "", -61440))
                wait_for(lambda: toasts() == [], 8)
            set_general(app.window("main"), theme="system")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
