#!/usr/bin/env python3
"""Dialogs and keys in the real program's windows (run through
scripts/with-display), with a seeded stash (a PNG, an HTML page, a note):

  - the convert dialog and the clear-stash confirmation, opened over the
    settings page at the lowest background opacity: the same crop of the
    dialog over the page scrolled elsewhere is the same picture (while the
    same crop of the bare page differs), dark and light;
  - Tab and Shift+Tab in an open dialog keep the focus in it;
  - "#12B886" typed key by key into the hex colour field is stored;
  - Esc and Space close the quick preview after a click into its HTML page;
  - a stash search reopened after Tab took the focus to a button takes
    typed text into its search field;
  - screenshots of both dialogs, dark and light.

    dialogs_keys_e2e.py PROGRAM [SCREENSHOT_DIR]
"""
import pathlib
import subprocess
import sys
import time
import uuid

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from harness import (Program, activate_window, check, click, data_dir, envelope, failures, scroll_tab,  # noqa: E402
                     set_general, settings_tab, wait_for, x_window)
from settings_e2e import CLICK, CLICK_TEXT, key, png_bytes, stored_preferences  # noqa: E402

PNG_ID, HTML_ID, NOTE_ID = (str(uuid.uuid4()) for _ in range(3))
PAGE = b"<!doctype html><html><body><h1>Frame text</h1><p>Click here, then press a key.</p></body></html>"
DIALOG = "[role=dialog]"
IN_DIALOG = "return !!document.activeElement && !!document.activeElement.closest('[role=dialog]')"


def seed():
    root = data_dir() / "pebblecove"
    now = int(time.time())
    files = [(PNG_ID, "image", "photo.png", png_bytes(320, 200), "image/png"),
             (HTML_ID, "file", "page.html", PAGE, "text/html"),
             (NOTE_ID, "text", "notes.md", b"# Notes\n\nSome text.\n", "text/markdown")]
    items = []
    for item_id, kind, name, data, mime in files:
        (root / item_id).mkdir(parents=True)
        (root / item_id / name).write_bytes(data)
        items.append({"id": item_id, "kind": kind, "name": name, "sizeBytes": len(data), "path": None,
                      "stagedPath": str(root / item_id / name), "preview": None, "mimeType": mime,
                      "selected": False, "stagedAt": now, "missing": False})
    (data_dir() / "stash.json").write_text(envelope(items))


def grab(box):
    """The RGB bytes of the screen's box (x, y, w, h)."""
    x, y, w, h = box
    return subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                           "rgb:-"], capture_output=True, check=True).stdout


def differing(a, b, tolerance=6):
    """How many channel values of two equal-sized grabs differ by more than `tolerance`."""
    if len(a) != len(b):
        return max(len(a), len(b))
    return sum(1 for p, q in zip(a, b) if abs(p - q) > tolerance)


def activate(title):
    activate_window(f"^{title}$")
    time.sleep(0.3)


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    seed()

    with Program(program) as app:
        main_window = app.window("main")
        main_window.first_render_ready()
        check("the settings window shows itself", bool(wait_for(lambda: x_window("^PebbleCove$"), 10)))
        activate("PebbleCove")

        def run(script, *args):
            return app.window("main").run(script, *args)

        def tab(name):
            return settings_tab(app.window("main"), name)

        def scroll(y):
            scroll_tab(app.window("main"), y)

        def dialog_box(inset=24):
            """The dialog's inside on the screen, clear of its rounded corners and shadow."""
            at = x_window("^PebbleCove$")
            r = run(f"const r = document.querySelector('{DIALOG}').getBoundingClientRect();"
                    "return [r.left, r.top, r.width, r.height]")
            return (at["X"] + int(r[0]) + inset, at["Y"] + int(r[1]) + inset,
                    int(r[2]) - 2 * inset, int(r[3]) - 2 * inset)

        def settled(box):
            """A grab once two in a row agree (the dialog's entry and any spinner done)."""
            last = grab(box)
            for _ in range(20):
                time.sleep(0.25)
                now = grab(box)
                if differing(now, last) == 0:
                    return now
                last = now
            return last

        def shot(name):
            if shots:
                at = x_window("^PebbleCove$")
                path = shots / f"{name}.png"
                path.parent.mkdir(parents=True, exist_ok=True)
                subprocess.run(["import", "-window", "root", "-crop",
                                f"{at['WIDTH']}x{at['HEIGHT']}+{at['X']}+{at['Y']}", "+repage", str(path)],
                               check=True)
                print(f"screenshot {path}", flush=True)

        def opaque_over_page(what, open_dialog, far):
            """The dialog hides the page: its inside is the same picture with the
            page scrolled to 0 and to `far`, though the bare page there is not."""
            scroll(0)
            open_dialog()
            check(f"the {what} opens", bool(wait_for(lambda: run(f"return !!document.querySelector('{DIALOG}')"), 5)))
            box = dialog_box()
            near_shot = settled(box)
            scroll(far)
            far_shot = settled(box)
            moved = run("return document.querySelector('[data-tab-content]').scrollTop")
            key("Escape")
            wait_for(lambda: not run(f"return !!document.querySelector('{DIALOG}')"), 5)
            scroll(0)
            bare_near = settled(box)
            scroll(far)
            bare_far = settled(box)
            check(f"behind the {what} the page scrolled by {moved} px shows other text "
                  f"({differing(bare_near, bare_far)} values differ)", moved > 0 and differing(bare_near, bare_far) > 0)
            check(f"the {what} hides it: {differing(near_shot, far_shot)} values differ",
                  differing(near_shot, far_shot) == 0)
            scroll(0)

        # The lowest background opacity the settings allow: the most see-through card.
        set_general(app.window("main"), backgroundOpacity=0.4)
        for theme in ["dark", "light"]:
            set_general(app.window("main"), theme=theme)
            wait_for(lambda: run("return document.documentElement.dataset.theme") == theme, 3)
            tab("general")
            opaque_over_page(f"convert dialog ({theme})",
                             lambda: app.window("main").emit("dock-open-convert", {"itemIds": [PNG_ID]}), 600)
            app.window("main").emit("dock-open-convert", {"itemIds": [PNG_ID]})
            wait_for(lambda: (run("const e = document.querySelector('[data-estimate]'); return e && e.textContent")
                              or "").startswith("~"), 5)
            time.sleep(0.5)
            shot(f"dialog-convert-{theme}")
            key("Escape")
            wait_for(lambda: not run(f"return !!document.querySelector('{DIALOG}')"), 5)
            tab("advanced")
            opaque_over_page(f"clear-stash confirmation ({theme})",
                             lambda: run(CLICK_TEXT, "button", "Clear stash"), 400)
            run(CLICK_TEXT, "button", "Clear stash")
            wait_for(lambda: run(f"return !!document.querySelector('{DIALOG}')"), 5)
            time.sleep(0.5)
            shot(f"dialog-clear-stash-{theme}")
            key("Escape")
            wait_for(lambda: not run(f"return !!document.querySelector('{DIALOG}')"), 5)
        set_general(app.window("main"), backgroundOpacity=0.94)

        # -- Tab and Shift+Tab stay in an open dialog
        tab("general")
        app.window("main").emit("dock-open-convert", {"itemIds": [PNG_ID]})
        wait_for(lambda: run(f"return !!document.querySelector('{DIALOG}')"), 5)
        activate("PebbleCove")
        controls = run(f"return document.querySelector('{DIALOG}').querySelectorAll("
                       "'button:not([disabled]), input, select, textarea, [tabindex]:not([tabindex=\"-1\"])').length")
        run("document.addEventListener('keydown', (e) => { window.__lastKey = [e.key, e.code, e.shiftKey]; }, true)")
        outside = []
        for keys in [["Tab"] * (controls + 3), ["shift+Tab"] * (controls + 3)]:
            for k in keys:
                key(k)
                if not run(IN_DIALOG):
                    outside.append((k, run("return window.__lastKey"),
                                    run("return document.activeElement?.outerHTML.slice(0, 80) ?? null")))
        check(f"Tab and Shift+Tab past every control of the dialog ({controls}) keep the focus in it {outside[:3]}",
              controls > 1 and not outside)
        key("Escape")
        wait_for(lambda: not run(f"return !!document.querySelector('{DIALOG}')"), 5)

        # -- a hex colour typed key by key
        tab("general")
        run(CLICK, 'button[aria-label="Custom…"]')
        hex_field = 'input[aria-label="Hex colour"]'
        wait_for(lambda: run(f"return !!document.querySelector('{hex_field}')"), 3)
        at = x_window("^PebbleCove$")
        r = run(f"const r = document.querySelector('{hex_field}').getBoundingClientRect();"
                "return [r.left + r.width / 2, r.top + r.height / 2]")
        click(at["X"] + int(r[0]), at["Y"] + int(r[1]))
        key("ctrl+a")
        subprocess.run(["xdotool", "type", "--delay", "80", "#12B886"], check=True)
        stored = wait_for(lambda: (stored_preferences() or {}).get("general", {}).get("customAccent") == [18, 184, 134],
                          5)
        check(f"typing #12B886 stores (18, 184, 134) ({(stored_preferences() or {}).get('general', {})})",
              bool(stored))
        check("and the field shows what was typed", run(f"return document.querySelector('{hex_field}').value")
              == "#12B886")
        key("Escape")

        # -- Esc and Space after a click into an HTML preview
        for close_key in ["Escape", "space"]:
            answer = app.window("main").invoke("open_quick_preview", {"itemId": HTML_ID})
            check(f"open_quick_preview answers ok ({answer})", answer.get("ok"))
            preview = app.window("quick-preview")
            preview.first_render_ready()
            frame = wait_for(lambda: x_window("^PebbleCove Preview$") and preview.run(
                "const f = document.querySelector('iframe[data-preview=html]');"
                "if (!f) return null; const r = f.getBoundingClientRect();"
                "return [r.left + r.width / 2, r.top + 40]"), 10)
            if not frame:
                check("the HTML preview shows its frame", False)
                break
            activate("PebbleCove Preview")
            at = x_window("^PebbleCove Preview$")
            click(at["X"] + int(frame[0]), at["Y"] + int(frame[1]))
            check(f"a click into the page puts the focus in its frame (before {close_key})",
                  bool(wait_for(lambda: app.window("quick-preview").run(
                      "return document.activeElement?.tagName") == "IFRAME", 3)))
            key(close_key)
            check(f"{close_key} then closes the preview",
                  bool(wait_for(lambda: x_window("^PebbleCove Preview$") is None, 5)))

        # -- a reopened search takes typed text
        app.window("main").invoke("open_stash_search")
        search = app.window("stash-search")
        search.first_render_ready()
        activate("PebbleCove Search")
        for _ in range(6):
            key("Tab")
            if app.window("stash-search").run("return document.activeElement?.tagName") == "BUTTON":
                break
        away = app.window("stash-search").run("return document.activeElement?.tagName")
        activate("PebbleCove")
        check("another window taking the focus hides the search",
              bool(wait_for(lambda: x_window("^PebbleCove Search$") is None, 5)))
        app.window("main").invoke("open_stash_search")
        wait_for(lambda: x_window("^PebbleCove Search$"), 5)
        activate("PebbleCove Search")
        subprocess.run(["xdotool", "type", "--delay", "80", "notes"], check=True)
        typed = wait_for(lambda: app.window("stash-search").run("return document.querySelector('input').value")
                         == "notes", 3)
        value = app.window("stash-search").run("return document.querySelector('input').value")
        check(f"reopened after Tab left the focus on a {away}, the search takes typed text ({value!r})",
              away == "BUTTON" and bool(typed))

    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
