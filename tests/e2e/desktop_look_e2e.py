#!/usr/bin/env python3
"""How the windows look on the desktop, by the pixels of screenshots, over a
white desktop (run through scripts/with-display, once as it is and once
with --compositor):

  - with no toast the overlay is not mapped and its area is the desktop's white, and so are the
    settings window's margins around its card (a compositor may lay the
    card's soft shadow there, never black);
  - a notice shows in its corner, and 1 s after it has gone the area it
    covered is as it was before it came;
  - the quick preview's first screenshot once it is on the screen is its
    drawn page (never black), and a full repaint of its loaded page draws
    the same pixels (nothing of "Loading…" left behind);
  - the stash search's first screenshot once it is on the screen is its
    drawn page, its margins show what lies behind it, and it takes the arrow
    keys and typed text without a click;
  - a file dragged from a GTK window onto the middle of the dock's peek
    pill's band lands in the stash;
  - without a compositor at start, one started while the program runs is
    followed: the overlay's area stays white and the settings window's
    margins show the white desktop under a soft shadow;
  - parts of the settings card repainted often show the colour of parts
    seldom repainted;
  - with reduced motion and no compositor, the settings window's and the
    search's first screenshots show their cards no darker than they stay
    (no fade through black);
  - screenshots of the settings window, the overlay with a toast, the quick
    preview and the stash search, dark and light.

    desktop_look_e2e.py PROGRAM [SCREENSHOT_DIR]
"""
import json
import os
import pathlib
import subprocess
import sys
import time
import uuid

sys.dont_write_bytecode = True
HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from harness import (DEFAULT_PREFERENCES, Pointer, Program, check, data_dir, drag_and_drop, envelope,  # noqa: E402
                     failures, paint_desktop, read_store, seed_store, set_general, wait_for, window_ids,
                     x_window)

SCRIPTS = HERE.parent.parent / "scripts"
ITEM = str(uuid.uuid4())
OTHERS = [str(uuid.uuid4()), str(uuid.uuid4())]
TOAST_BOXES = """
return [...document.querySelectorAll('[data-toast]')].map((t) => {
  const r = t.getBoundingClientRect();
  return [Math.floor(r.left), Math.floor(r.top), Math.ceil(r.width), Math.ceil(r.height)];
});"""


def composited():
    return subprocess.run([str(SCRIPTS / "compositor-running")]).returncode == 0


class Screen:
    """One screenshot of the whole screen, as RGB bytes."""

    def __init__(self):
        size = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True, check=True)
        self.width, self.height = map(int, size.stdout.split())
        self.raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], capture_output=True,
                                  check=True).stdout

    def box(self, x, y, w, h):
        """The pixels of the box, clipped to the screen, row by row."""
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        out = []
        for row in range(y0, y1):
            line = self.raw[(row * self.width + x0) * 3:(row * self.width + x1) * 3]
            out.extend(zip(line[0::3], line[1::3], line[2::3]))
        return out

    def save(self, path, x, y, w, h):
        if not path:
            return
        path = pathlib.Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        x, y = max(0, x), max(0, y)
        w, h = min(w, self.width - x), min(h, self.height - y)
        data = b"".join(bytes(p) for p in self.box(x, y, w, h))
        subprocess.run(["convert", "-size", f"{w}x{h}", "-depth", "8", "rgb:-", str(path)], input=data, check=True)
        print(f"screenshot {path}", flush=True)


def share(pixels, test):
    return sum(1 for p in pixels if test(p)) / max(1, len(pixels))


def white(p):
    return min(p) >= 250


def dark(p):
    return max(p) < 40


def differing(a, b, tolerance=12):
    return sum(1 for p, q in zip(a, b) if max(abs(p[i] - q[i]) for i in range(3)) > tolerance)


def margins(g, inset=20):
    """The four strips of a window's margins (outside its card)."""
    x, y, w, h = g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]
    return [(x, y, w, inset), (x, y + h - inset, w, inset), (x, y + inset, inset, h - 2 * inset),
            (x + w - inset, y + inset, inset, h - 2 * inset)]


def margin_pixels(g):
    s = Screen()
    return [p for strip in margins(g) for p in s.box(*strip)]


def check_margins(what, g, started_late=False):
    if started_late:  # it repaints the screen once it has taken it over
        wait_for(lambda: share(margin_pixels(g), dark) < 0.002, 10, 0.2)
    pixels = margin_pixels(g)
    darkest = min(min(p) for p in pixels)
    # Without a compositor nothing is drawn there; with one, a soft shadow.
    if composited():
        check(f"{what}: its margins show the white desktop under a soft shadow "
              f"(darkest {darkest}, {share(pixels, dark):.4f} black)", darkest > 150)
    else:
        check(f"{what}: its margins are the white desktop ({share(pixels, white):.3f} white)",
              share(pixels, white) > 0.999)


def check_card_stable(app, g):
    """Parts of the light settings card repainted often (the tabs under a
    moving pointer, the page's first frames) show the same colour as parts
    seldom repainted."""
    set_general(app.window("main"), theme="light")
    time.sleep(1.0)  # the whole window repaints after a theme change
    for _ in range(6):
        for tab_x in (100, 190, 280):
            subprocess.run(["xdotool", "mousemove", str(g["X"] + tab_x), str(g["Y"] + 97)], check=True)
            time.sleep(0.1)
    subprocess.run(["xdotool", "mousemove", "5", "795"], check=True)
    time.sleep(0.8)  # the hover styles' transitions end
    s = Screen()
    # A blank row between the tab bar and the first heading.
    row = g["Y"] + 126
    left, right = s.box(g["X"] + 90, row, 8, 1), s.box(g["X"] + 400, row, 8, 1)
    mean = [tuple(sum(p[i] for p in part) / len(part) for i in range(3)) for part in (left, right)]
    gap = max(abs(a - b) for a, b in zip(*mean))
    check(f"the card has one colour across a row however often its parts were repainted "
          f"({mean[0][0]:.0f} and {mean[1][0]:.0f} red)", gap <= 6)


def themed_shots(app, title, shot, name):
    """A screenshot of the window in each theme."""
    for theme in ["light", "dark"]:
        set_general(app.window("main"), theme=theme)
        time.sleep(1.0)  # the whole window repaints after a theme change
        g = x_window(f"^{title}$")
        if g:
            Screen().save(shot(f"{name}-{theme}"), g["X"], g["Y"], g["WIDTH"], g["HEIGHT"])


def seed():
    """notes.txt, which the quick preview shows, and two more for the search."""
    root = data_dir() / "pebblecove"
    items = []
    for item_id, name in [(ITEM, "notes.txt"), (OTHERS[0], "alpha.txt"), (OTHERS[1], "beta.txt")]:
        (root / item_id).mkdir(parents=True)
        text = "".join(f"line {i}: the quick preview shows this text\n" for i in range(40)).encode()
        (root / item_id / name).write_bytes(text)
        items.append({"id": item_id, "kind": "file", "name": name, "sizeBytes": len(text), "path": None,
                      "stagedPath": str(root / item_id / name), "preview": None, "mimeType": "text/plain",
                      "selected": False, "stagedAt": int(time.time()), "missing": False})
    (data_dir() / "stash.json").write_text(envelope(items))


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True)


def active_window_is(title):
    ids = window_ids(f"^{title}$")
    active = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
    return bool(active) and active in ids


def drop_on_band(main_window, pill, at):
    """A file dragged from a GTK window and let go on the middle of the pill's band."""
    subprocess.run(["xdotool", "mousemove", "20", "20"], check=True)
    main_window.invoke("hide_drop_zone")
    again = wait_for(lambda: (g := x_window("^PebbleCove Dock$")) and g["HEIGHT"] < 100 and g, 10)
    check(f"the dock is its pill again {again}", again == pill)
    dropped = pathlib.Path.home() / "dropped-on-band.txt"
    dropped.write_text("onto the band\n")
    source = subprocess.Popen(["/usr/bin/python3", str(HERE / "drag_windows.py"), "source", "file", str(dropped)],
                              stdout=subprocess.PIPE, text=True)
    try:
        source.stdout.readline()
        drag_and_drop(Pointer(), (250, 200), at)  # from the source's middle
        landed = wait_for(lambda: "dropped-on-band.txt" in [i["name"] for i in read_store("stash.json") or []], 10)
        check("a file dropped on the middle of the pill's band lands in the stash", bool(landed))
    finally:
        source.terminate()
        source.wait(timeout=5)
        subprocess.run(["xdotool", "mousemove", "20", "20"], check=True)


def reduced_motion_look(program, shot):
    """With reduced motion, the cards the windows show first are the cards as they stay."""
    prefs = json.loads(json.dumps(DEFAULT_PREFERENCES))
    prefs["general"]["reducedMotion"] = True
    prefs["general"]["theme"] = "light"
    seed_store("preferences.json", prefs)
    with Program(program) as app:
        for title, open_it in [("PebbleCove", None),
                               ("PebbleCove Search", lambda: app.window("main").invoke("open_stash_search"))]:
            before = None
            if open_it:
                before = Screen()
                open_it()
            g = wait_for(lambda: x_window(f"^{title}$"), 20, 0.01)
            if not g:
                check(f"{title} shows", False)
                continue
            card = (g["X"] + 30, g["Y"] + 30, g["WIDTH"] - 60, g["HEIGHT"] - 60)
            first = Screen()
            first.save(shot(f"reduced-motion-first-{title.split()[-1].lower()}"), g["X"], g["Y"], g["WIDTH"],
                       g["HEIGHT"])
            time.sleep(1.0)
            # A frame not painted yet shows what was there before (the white desktop, or the
            # window beneath); a fade, a card darker than both.
            settled = Screen().box(*card)
            beneath = before.box(*card) if before else settled
            darker = sum(1 for p, q, r in zip(first.box(*card), settled, beneath)
                         if max(q[i] - p[i] for i in range(3)) > 40 and max(r[i] - p[i] for i in range(3)) > 40)
            check(f"with reduced motion, {title}'s first screenshot shows its card no darker than it stays "
                  f"({darker} of {card[2] * card[3]} pixels darker)", darker <= card[2] * card[3] * 0.02)
            if title == "PebbleCove":
                app.window("main").first_render_ready()


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    mode = "composited" if composited() else "plain"
    print(f"-- {mode}", flush=True)

    def shot(name):
        return shots / f"look-{mode}-{name}.png" if shots else None

    paint_desktop(0xFFFFFF)
    check("the desktop is white", bool(wait_for(lambda: white(Screen().box(600, 400, 1, 1)[0]), 30, 0.2)))
    seed()
    with Program(program) as app:
        main_window = app.window("main")
        main_window.first_render_ready()
        settings = wait_for(lambda: x_window("^PebbleCove$"), 20)
        app.window("notifications").first_render_ready()
        time.sleep(0.5)  # the overlay's listeners register right after its first render
        # The overlay's place whether or not it is mapped with nothing to show.
        ox, oy, ow, oh = 1280 - 340 - 16, 16, 340, 560

        def overlay_clear():
            return share(Screen().box(ox, oy, ow, oh), white) > 0.999

        check("with no toast the overlay's area is the white desktop", bool(wait_for(overlay_clear, 10, 0.2)))
        check("and the overlay window is not mapped", x_window("^PebbleCove Notifications$") is None)
        check_margins("the settings window", settings)
        check_card_stable(app, settings)

        def toasts():
            return app.window("notifications").run(TOAST_BOXES)

        for theme in ["light", "dark"]:
            set_general(app.window("main"), theme=theme)
            time.sleep(1.0)  # the whole window repaints after a theme change
            s = Screen()
            s.save(shot(f"settings-{theme}"), settings["X"], settings["Y"], settings["WIDTH"], settings["HEIGHT"])
            s.save(shot(f"overlay-before-{theme}"), ox, oy, ow, oh)
            before = s.box(ox, oy, ow, oh)
            app.window("main").emit("dock-notify", {"kind": "info", "title": f"Saved in {theme}",
                                                    "message": "The toast goes by itself."})
            boxes = wait_for(lambda: toasts(), 5)
            time.sleep(0.8)  # its entry animation
            mapped = x_window("^PebbleCove Notifications$")
            check(f"with a toast the overlay is mapped at the top right, 16 px in {mapped}",
                  mapped == {"X": ox, "Y": oy, "WIDTH": ow, "HEIGHT": oh})
            s = Screen()
            s.save(shot(f"overlay-toast-{theme}"), ox, oy, ow, oh)
            if boxes:
                bx, by, bw, bh = boxes[0]
                # Its text in light, its whole box in dark.
                drawn = share(s.box(ox + bx + 8, oy + by + 8, bw - 16, bh - 16), lambda p: min(p) < 180)
                check(f"the {theme} toast is on the screen ({drawn:.2f} of its box drawn)", drawn > 0.02)
            else:
                check(f"the {theme} toast is on the screen", False)
            gone = wait_for(lambda: toasts() == [], 10, 0.1)
            time.sleep(1.0)
            later = Screen()
            after = later.box(ox, oy, ow, oh)
            changed = differing(before, after)
            if changed > 20:
                later.save(shot(f"overlay-after-{theme}"), ox, oy, ow, oh)
            check(f"1 s after the {theme} toast has gone its area is as before ({changed} pixels differ)",
                  bool(gone) and changed <= 20)

        # -- the quick preview: light, so that a black frame would show
        set_general(app.window("main"), theme="light")
        time.sleep(0.5)
        answer = app.window("main").invoke("open_quick_preview", {"itemId": ITEM})
        check(f"the preview opens {answer}", answer.get("ok") is True)
        preview = wait_for(lambda: x_window("^PebbleCove Preview$"), 20, 0.01)
        if preview:
            first = Screen()
            pixels = first.box(preview["X"], preview["Y"], preview["WIDTH"], preview["HEIGHT"])
            first.save(shot("preview-first"), preview["X"], preview["Y"], preview["WIDTH"], preview["HEIGHT"])
            check(f"the preview's first screenshot is its drawn page ({share(pixels, dark):.3f} black)",
                  share(pixels, dark) < 0.01 and share(pixels, white) < 0.995)
        else:
            check("the preview shows", False)
        app.window("quick-preview")
        loaded = app.wait_until("return document.querySelector('[data-preview-title]')?.textContent === 'notes.txt'"
                                " && !!document.querySelector('main [data-preview]')", 10)
        check("the preview loads its item", bool(loaded))
        if preview and loaded:
            time.sleep(0.8)
            g = x_window("^PebbleCove Preview$")
            header = (g["X"] + 8, g["Y"] + 4, g["WIDTH"] - 16, 40)
            shown = Screen().box(*header)
            # Hidden and shown again: the whole page is painted anew.
            app.invoke("plugin:window|hide")
            wait_for(lambda: x_window("^PebbleCove Preview$") is None, 5)
            app.invoke("plugin:window|show")
            g = wait_for(lambda: x_window("^PebbleCove Preview$"), 5)
            time.sleep(0.8)
            repainted = Screen().box(g["X"] + 8, g["Y"] + 4, g["WIDTH"] - 16, 40)
            changed = differing(shown, repainted)
            check(f"the loaded header draws as a full repaint does, nothing left behind ({changed} differ)",
                  changed <= 100)
            themed_shots(app, "PebbleCove Preview", shot, "preview")
            app.window("quick-preview").invoke("plugin:window|hide")

        # -- the stash search
        set_general(app.window("main"), theme="light")
        time.sleep(0.5)
        # The pointer rests where its third row shows: moving onto a row selects it, resting there does not.
        subprocess.run(["xdotool", "mousemove", "640", "465"], check=True)
        behind = Screen()
        app.window("main").invoke("open_stash_search")
        search = wait_for(lambda: x_window("^PebbleCove Search$"), 20, 0.01)
        if search:
            first = Screen()
            first.save(shot("search-first"), search["X"], search["Y"], search["WIDTH"], search["HEIGHT"])
            card = first.box(search["X"] + 30, search["Y"] + 30, search["WIDTH"] - 60, search["HEIGHT"] - 60)
            check(f"the search's first screenshot is its drawn page ({share(card, dark):.3f} of its card black)",
                  share(card, dark) < 0.01 and share(card, white) < 0.995)
            time.sleep(0.8)
            # It opens over the settings window: its margins show that window as it was.
            now = Screen()
            strips = margins(search)
            changed = sum(differing(behind.box(*b), now.box(*b), 40) for b in strips)
            total = sum(b[2] * b[3] for b in strips)
            limit = total * (0.25 if composited() else 0.001)  # a compositor lays a soft shadow there
            check(f"the stash search's margins show what lies behind ({changed} of {total} differ)", changed <= limit)
            # Shown once drawn, it has the keys: no click, no activation by hand.
            check("the search is the active window", bool(wait_for(lambda: active_window_is("PebbleCove Search"), 5)))
            key("Down")
            in_search = app.window("stash-search")
            selected = "return document.querySelector('[data-row][aria-selected=true]')?.dataset.row ?? null"
            rows = "return [...document.querySelectorAll('[data-row]')].map((r) => r.dataset.row)"
            listed = in_search.run(rows)
            moved = wait_for(lambda: len(listed) == 3 and in_search.run(selected) == listed[1], 3)
            check(f"the Down arrow moves the search's selection to the second row of {listed} "
                  f"({in_search.run(selected)})", bool(moved))
            key("b", "e", "t")
            typed = wait_for(lambda: in_search.run(rows) == [OTHERS[1]], 3)
            value = in_search.run("return document.querySelector('input').value")
            check(f"typed text goes to its field ({value!r})", bool(typed))
            key("ctrl+a", "BackSpace")
            wait_for(lambda: len(in_search.run(rows)) == 3, 3)
            themed_shots(app, "PebbleCove Search", shot, "search")
            app.window("stash-search").invoke("plugin:window|hide")
            wait_for(lambda: x_window("^PebbleCove Search$") is None, 5)
        else:
            check("the stash search shows", False)

        # -- the dock: its bar, then the peek pill
        main_window = app.window("main")
        main_window.invoke("show_drop_zone")
        dock = wait_for(lambda: (g := x_window("^PebbleCove Dock$")) and g["HEIGHT"] > 100 and g, 10)
        if dock:
            time.sleep(1.0)  # its reveal
            themed_shots(app, "PebbleCove Dock", shot, "dock")
            prefs = main_window.invoke("get_preferences")["value"]
            prefs["dropZone"]["hideBehavior"] = "peek"
            main_window.invoke("update_preferences", {"prefs": prefs})
            subprocess.run(["xdotool", "mousemove", "20", "20"], check=True)
            main_window.invoke("hide_drop_zone")
            pill = wait_for(lambda: (g := x_window("^PebbleCove Dock$")) and g["HEIGHT"] < 100 and g, 10)
            check(f"hidden with the peek preference the dock is its pill {pill}", bool(pill))
            if pill:
                time.sleep(0.5)
                Screen().save(shot("dock-peek"), pill["X"], pill["Y"], pill["WIDTH"], pill["HEIGHT"])
                # The middle of its band: 12 px in from the pill's top edge, 34 px high.
                mx, my = pill["X"] + pill["WIDTH"] // 2, pill["Y"] + 12 + 17
                subprocess.run(["xdotool", "mousemove", str(mx - 1), str(my), "mousemove_relative", "--", "1", "0"],
                               check=True)
                grown = wait_for(lambda: (g := x_window("^PebbleCove Dock$")) and g["HEIGHT"] > 100, 2, 0.05)
                check("the peek pill expands when the pointer enters the middle of its band", bool(grown))
                drop_on_band(main_window, pill, (mx, my))
            subprocess.run(["xdotool", "mousemove", "20", "20"], check=True)
            prefs["dropZone"]["hideBehavior"] = "autoHide"
            main_window.invoke("update_preferences", {"prefs": prefs})
            main_window.invoke("hide_drop_zone")
        else:
            check("the dock shows", False)

        # -- a compositor started while the program runs
        if mode == "plain":
            cm = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                check("a compositor starts", bool(wait_for(composited, 10, 0.1)))
                time.sleep(1.5)
                set_general(app.window("main"), theme="light")
                app.window("main").invoke("plugin:window|set_focus")
                time.sleep(1.0)
                check_margins("with a compositor started at run time, the settings window", settings, True)
                check("and the overlay's area stays the white desktop", bool(wait_for(overlay_clear, 5, 0.2)))
                Screen().save(shot("settings-after-compositor-start"), settings["X"], settings["Y"],
                              settings["WIDTH"], settings["HEIGHT"])
            finally:
                cm.terminate()
                cm.wait(5)

    if mode == "plain":
        wait_for(lambda: not composited(), 10, 0.1)
        reduced_motion_look(program, shot)

    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
