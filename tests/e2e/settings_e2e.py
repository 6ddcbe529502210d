#!/usr/bin/env python3
"""The settings window in the real program (run through scripts/with-display),
with a seeded stash (a PNG, a Markdown file, a folder) and a seeded history:

  - each tab opens; an "activation-event" in phase "dragging" emitted from the
    page turns the header's badge to "Dragging";
  - General: Light theme, a preset accent, "#ff9f0a" pasted into the hex field,
    a tint (the strength slider shows 18), the opacity and the switches reach
    the back end (get_preferences and the store file); after a remove "Undo"
    is enabled and brings the item back; the history lists the seeded entries
    with their ages and "Clear history" empties it;
  - Activation: toggling both triggers gives ["dwellEdge", "clutchKey"];
  - Dock: "Left (coming soon)" stores nothing and the overlay shows "Other
    edges coming soon"; Ctrl+Shift+S pressed into the toggle-hotkey recorder
    stores "ControlLeft+ShiftLeft+KeyS"; move up, move down and remove edit
    the right-click menu;
  - Convert: "dock-open-convert" with the PNG's id while the window is hidden
    shows it with "Convert photo.png" and an estimate, "Convert" starts a job
    that replaces the item; a preset is added and edited;
  - Advanced: the storage row shows the stash's figures and "Clear stash",
    once confirmed, empties the stash;
  - keyboard: in every tab Tab reaches every control in order and each shows
    its ring; every button without visible text has an accessible name;
  - screenshots of each tab, the convert dialog and the clear confirmation,
    dark and light.

A check whose commands the back end does not have yet is left out, with a
"skip" line naming them. Only commands without effects are asked for that;
each stands for its group (can_undo for undo_remove, get_stash_stats for
clear_stash, get_notification_history for clearing it).

    settings_e2e.py PROGRAM [SCREENSHOT_DIR]
"""
import json
import re
import pathlib
import struct
import subprocess
import sys
import time
import uuid
import zlib

from harness import (Program, activate_window, check, data_dir, envelope, failures, screenshot, scroll_tab, settings_tab,  # noqa: F401
                     tab_walk, wait_for, x_window)

skipped = []

PNG_ID, MD_ID, DIR_ID = (str(uuid.uuid4()) for _ in range(3))
TABS = ["general", "activation", "dock", "convert", "advanced"]


def png_bytes(w, h):
    rows = b"".join(b"\x00" + b"".join(bytes((x * 255 // w, y * 255 // h, 180)) for x in range(w))
                    for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def seed(now_ms):
    """Three staged items and two history entries, 42 s and 2 h old."""
    data = data_dir()
    root = data / "pebblecove"
    png = png_bytes(320, 200)
    (root / PNG_ID).mkdir(parents=True)
    (root / PNG_ID / "photo.png").write_bytes(png)
    (root / MD_ID).mkdir()
    (root / MD_ID / "notes.md").write_text("# Notes\n\nSome *text*.\n")
    (root / DIR_ID / "Photos").mkdir(parents=True)
    (root / DIR_ID / "Photos" / "a.txt").write_text("a\n")

    def item(item_id, kind, name, size, mime):
        return {"id": item_id, "kind": kind, "name": name, "sizeBytes": size, "path": None,
                "stagedPath": str(root / item_id / name), "preview": None, "mimeType": mime,
                "selected": False, "stagedAt": int(now_ms / 1000), "missing": False}
    (data / "stash.json").write_text(envelope([
        item(PNG_ID, "image", "photo.png", len(png), "image/png"),
        item(MD_ID, "text", "notes.md", 23, "text/markdown"),
        item(DIR_ID, "folder", "Photos", 2, "inode/directory"),
    ]))
    (data / "notifications.json").write_text(envelope([
        {"id": str(uuid.uuid4()), "kind": "conversion", "title": "Conversion complete",
         "message": "12.0 KB smaller overall", "at": now_ms - 42_000},
        {"id": str(uuid.uuid4()), "kind": "error", "title": "Couldn’t stage report.pdf",
         "message": "I/O error: permission denied", "at": now_ms - 2 * 3600_000},
    ]))


def stored_preferences():
    path = data_dir() / "preferences.json"
    try:
        return json.loads(path.read_text())["payload"]["data"]
    except (OSError, ValueError, KeyError):
        return None


# Scripts run in the settings page.
CLICK = "const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true;"
CLICK_TEXT = """
const [sel, text] = arguments;
const e = [...document.querySelectorAll(sel)].find((b) => b.textContent.trim() === text);
if (!e) return false; e.click(); return true;"""
# One edit with the whole text, as a paste makes it.
SET_VALUE = """
const [sel, value] = arguments;
const e = document.querySelector(sel);
const proto = Object.getPrototypeOf(e);
Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, value);
e.dispatchEvent(new InputEvent('input', {bubbles: true, inputType: 'insertFromPaste', data: value}));
return e.value;"""
TEXT = "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;"
FOCUSABLE = """
return [...document.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')]
  .filter((e) => !e.disabled && e.tabIndex >= 0 && e.offsetParent !== null)
  .map((e) => e.getAttribute('aria-label') || e.textContent.trim().slice(0, 40) || e.type);"""
NAMELESS = """
return [...document.querySelectorAll('button')]
  .filter((b) => !b.textContent.trim() && !b.getAttribute('aria-label') && !b.getAttribute('aria-labelledby'))
  .map((b) => b.outerHTML.slice(0, 160));"""
BADGE = "return document.querySelector('[data-phase]')?.textContent ?? null"


def key(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True)
    time.sleep(0.12)


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    now_ms = int(time.time() * 1000)
    seed(now_ms)

    with Program(program) as app:
        app.window("main").first_render_ready()
        main_window = wait_for(lambda: x_window("^PebbleCove$"), 10)
        check("the settings window shows itself after its first render", main_window is not None)
        activate_window("^PebbleCove$")

        missing_cache = {}

        def missing(*commands):
            for cmd in commands:
                if cmd not in missing_cache:
                    answer = app.window("main").invoke(cmd, PROBE_ARGS.get(cmd, {}))
                    missing_cache[cmd] = f"Command {cmd} not found" in answer.get("error", "")
            return [c for c in commands if missing_cache[c]]

        def need(what, *commands):
            gone = missing(*commands)
            if gone:
                print(f"skip {what} (missing: {', '.join(gone)})", flush=True)
                skipped.append(what)
                return False
            return True

        def run(script, *args):
            return app.window("main").run(script, *args)

        def prefs():
            answer = app.window("main").invoke("get_preferences")
            return answer.get("value")

        def stash():
            return app.window("main").invoke("get_stash_items").get("value") or []

        def tab(name):
            return settings_tab(app.window("main"), name)

        def scroll(y):
            scroll_tab(app.window("main"), y)

        def shot(name):
            if shots:
                time.sleep(0.4)
                box = x_window("^PebbleCove$")
                screenshot(shots / f"settings-{name}.png",
                           (box["X"], box["Y"], box["WIDTH"], box["HEIGHT"]) if box else None)

        def stored(path, want, timeout=3, near=False):
            """The preferences answer and the store file both hold `want` at
            `path` (a single-precision share within 1e-6 when `near`)."""
            def at(obj):
                for part in path.split("."):
                    obj = obj.get(part) if isinstance(obj, dict) else None
                return obj

            def holds(obj):
                got = at(obj)
                return isinstance(got, (int, float)) and abs(got - want) < 1e-6 if near else got == want
            live = wait_for(lambda: holds(prefs()), timeout)
            on_disk = wait_for(lambda: holds(stored_preferences()), timeout)
            check(f"{path} = {json.dumps(want)} in get_preferences and preferences.json", bool(live) and bool(on_disk))

        # -- header and tabs
        app.window("main").emit("activation-event", {"phase": "dragging", "trigger": None, "cursorX": 1.0,
                                                     "cursorY": 2.0})
        check("an activation-event in phase dragging turns the badge to Dragging",
              wait_for(lambda: run(BADGE) == "Dragging", 5))
        app.window("main").emit("activation-event", {"phase": "idle", "trigger": None, "cursorX": 0, "cursorY": 0})

        if need("the tabs", "get_preferences", "update_preferences"):
            for name in [*TABS, "account"]:
                check(f"the {name} tab opens", bool(tab(name)))
            if not missing("get_app_info"):
                check("the header shows the version", (run(TEXT, "header") or "").count("v") >= 1 and
                      bool(run("return /v\\d+\\.\\d+/.test(document.querySelector('header').textContent)")))

            # -- General
            tab("general")
            run(CLICK, '[aria-label="Theme"]')
            run(CLICK_TEXT, "[role=option]", "Light")
            stored("general.theme", "light")
            check("the page follows the theme", bool(wait_for(
                lambda: run("return document.documentElement.dataset.theme") == "light", 3)))
            run(CLICK, 'button[aria-label="Purple"]')
            stored("general.customAccent", [175, 82, 222])
            run(CLICK, 'button[aria-label="Custom…"]')
            wait_for(lambda: run("return !!document.querySelector('input[aria-label=\"Hex colour\"]')"), 3)
            run(SET_VALUE, 'input[aria-label="Hex colour"]', "#ff9f0a")
            stored("general.customAccent", [255, 159, 10])
            check("the pasted colour selects the Orange swatch",
                  run("return document.querySelector('button[aria-label=Orange]').getAttribute('aria-pressed')")
                  == "true")
            key("Escape")
            run(CLICK, 'button[aria-label="Warm"]')
            stored("general.customTint", [255, 170, 120])
            check("the tint strength slider shows 18", bool(wait_for(
                lambda: run("return document.querySelector('input[aria-label=\"Tint strength\"]')?.value") == "18",
                3)))
            run(SET_VALUE, 'input[aria-label="Background opacity"]', "80")
            stored("general.backgroundOpacity", 0.8, near=True)
            run(CLICK, 'button[role=switch][aria-label="Reduce motion"]')
            stored("general.reducedMotion", True)
            run(CLICK, 'button[role=switch][aria-label="Launch at login"]')
            stored("general.launchOnStartup", True)
            run(CLICK, 'button[role=switch][aria-label="Reduce motion"]')
            stored("general.reducedMotion", False)

            if need("undo", "remove_stash_item", "can_undo", "get_stash_items"):
                app.window("main").invoke("remove_stash_item", {"id": MD_ID})
                undo = "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Undo')"
                check("after a remove Undo is enabled", bool(wait_for(lambda: run(f"return !{undo}.disabled"), 3)))
                run(f"{undo}.click()")
                check("Undo brings the item back", bool(wait_for(lambda: MD_ID in [i["id"] for i in stash()], 3)))
                check("and is disabled again", bool(wait_for(lambda: run(f"return {undo}.disabled"), 3)))

            if need("the history", "get_notification_history"):
                rows = run("return [...document.querySelectorAll('[data-history] li')].map((li) => li.textContent)")
                # The first entry was 42 s old at the seeding; the program's start adds some.
                check(f"the history lists the seeded entries with their ages {rows}",
                      len(rows or []) == 2 and re.fullmatch(r"Conversion complete12\.0 KB smaller overall"
                                                            r"((4[2-9]|5\d)s|[1-4]m)", rows[0]) is not None and
                      rows[1] == "Couldn’t stage report.pdfI/O error: permission denied2h")
                shot("general-light")
                scroll(4000)
                shot("general-bottom-light")
                run(CLICK_TEXT, "button", "Clear history")
                check("Clear history empties the list", bool(wait_for(
                    lambda: run("return !document.querySelector('[data-history]')"), 3)))
                check("and the back end's history",
                      app.window("main").invoke("get_notification_history").get("value") == [])

            # -- Activation
            tab("activation")
            run(CLICK, 'button[role=switch][aria-label="Enable dwell edge"]')
            run(CLICK, 'button[role=switch][aria-label="Enable clutch key"]')
            stored("activation.enabledTriggers", ["dwellEdge"])
            run(CLICK, 'button[role=switch][aria-label="Enable clutch key"]')
            stored("activation.enabledTriggers", ["dwellEdge", "clutchKey"])

            # -- Dock
            tab("dock")
            before = prefs()
            run(CLICK, '[aria-label="Screen edge"]')
            run(CLICK_TEXT, "[role=option]", "Left (coming soon)")
            toast = wait_for(lambda: "Other edges coming soon" in (app.window("notifications").run(
                "return [...document.querySelectorAll('[data-toast-title]')].map((t) => t.textContent).join('|')")
                or ""), 5)
            check("Left (coming soon) brings up the toast Other edges coming soon", bool(toast))
            after = prefs()
            check("and stores nothing", after["dropZone"]["edgeSide"] == before["dropZone"]["edgeSide"] and
                  after["activation"]["dwellEdge"] == before["activation"]["dwellEdge"])

            def record(*keys):
                app.window("main")
                recorder = ("[...document.querySelectorAll('button[aria-label=\"Press a key…\"]')].find((b) => "
                            "b.closest('div.flex.items-center.justify-between')?.textContent.includes('Toggle hotkey'))")
                run(f"{recorder}.click()")
                time.sleep(0.2)
                for k in keys:
                    subprocess.run(["xdotool", "keydown", k], check=True)
                    time.sleep(0.08)
                for k in reversed(keys):
                    subprocess.run(["xdotool", "keyup", k], check=True)
                time.sleep(0.2)
            record("Alt_L", "d")
            stored("dropZone.toggleHotkey", "AltLeft+KeyD")
            record("Control_L", "Shift_L", "s")
            stored("dropZone.toggleHotkey", "ControlLeft+ShiftLeft+KeyS")
            app.window("main").invoke("hide_drop_zone")  # the hotkey also toggled the dock

            rows = "return [...document.querySelectorAll('[data-action]')].map((r) => r.dataset.action)"
            start = run(rows)
            run("document.querySelectorAll('[data-action]')[1].querySelector('button[aria-label=\"Move up\"]')"
                ".click()")
            moved_up = [start[1], start[0], *start[2:]]
            stored("contextMenu.actions", moved_up)
            run("document.querySelectorAll('[data-action]')[0].querySelector('button[aria-label=\"Move down\"]')"
                ".click()")
            stored("contextMenu.actions", start)
            run("document.querySelectorAll('[data-action]')[0]"
                ".querySelector('button[aria-label=\"Remove from menu\"]').click()")
            stored("contextMenu.actions", start[1:])

            # -- Convert: the dialog from the dock while the window is hidden
            if need("the convert dialog", "get_stash_items", "estimate_conversion", "convert_stash_items"):
                tab("convert")
                app.window("main").invoke("plugin:window|hide")
                check("the window is hidden", bool(wait_for(lambda: x_window("^PebbleCove$") is None, 5)))
                app.window("main").emit("dock-open-convert", {"itemIds": [PNG_ID]})
                check("dock-open-convert shows the window", bool(wait_for(
                    lambda: x_window("^PebbleCove$") is not None, 5)))
                # "Convert " until the list's answer names the item.
                wait_for(lambda: run(TEXT, "[role=dialog] header div") == "Convert photo.png", 10)
                title = run(TEXT, "[role=dialog] header div")
                check(f"the dialog is titled Convert photo.png ({title!r})", title == "Convert photo.png")
                estimate = wait_for(lambda: (run(TEXT, "[data-estimate]") or "").startswith("~"), 5)
                check(f"an estimate shows ({run(TEXT, '[data-estimate]')!r})", bool(estimate))
                shot("convert-dialog-light")
                run(CLICK_TEXT, "[role=dialog] button", "Convert")
                converted = wait_for(lambda: [i for i in stash() if i["id"] == PNG_ID and i["name"] == "photo.webp"],
                                     15, 0.2)
                check("Convert starts a job that replaces the item", bool(converted))
                check("and closes the dialog", bool(wait_for(lambda: not run("return !!document.querySelector("
                                                                              "'[role=dialog]')"), 3)))

            tab("convert")
            count = len(prefs()["conversion"]["quickPresets"])
            run(CLICK_TEXT, "button", "Add preset")
            presets = wait_for(lambda: len(prefs()["conversion"]["quickPresets"]) == count + 1 and
                               prefs()["conversion"]["quickPresets"], 3)
            check(f"Add preset stores a preset {presets[-1] if presets else None}", bool(presets) and
                  presets[-1]["id"].startswith("preset-") and presets[-1]["label"] == "WebP 85%")
            run(SET_VALUE, "[data-preset] input[aria-label=Label]", "Small WebP")
            if presets:
                stored("conversion.quickPresets", [*presets[:-1], {**presets[-1], "label": "Small WebP"}])
            shot("convert-light")

            # -- keyboard: order, rings, names
            for name in [*TABS, "account"]:
                tab(name)
                if name == "dock":
                    run("[...document.querySelectorAll('button[aria-expanded]')]"
                        ".find((b) => b.textContent.includes('Pill interaction')).click()")
                # The tab's controls, once they have all rendered.
                expected, last = run(FOCUSABLE), None
                for _ in range(10):
                    if expected == last:
                        break
                    time.sleep(0.3)
                    last, expected = expected, run(FOCUSABLE)
                seen = tab_walk(app.window("main"), expected, press=lambda: key("Tab"))
                names = [s["name"] if s else None for s in seen]
                check(f"Tab reaches every control of {name} in order ({len(expected)})", names == expected)
                if names != expected:
                    print("  expected", expected, "\n  got     ", names)
                # A range input draws its ring on the thumb, which computed styles do not show.
                bare = [s for s in seen if s and not s["ring"] and s["type"] != "range"]
                check(f"each control of {name} shows its ring {bare}", not bare and all(s and s["visible"]
                                                                                   for s in seen))
                check(f"every button of {name} without text has a name", run(NAMELESS) == [])

            # -- the screenshots, dark and light
            def set_theme(theme):
                tab("general")
                run(CLICK, '[aria-label="Theme"]')
                run(CLICK_TEXT, "[role=option]", theme.capitalize())
                wait_for(lambda: run("return document.documentElement.dataset.theme") == theme, 3)

            for theme in ["dark", "light"]:
                set_theme(theme)
                for name in [*TABS, "account"]:
                    tab(name)
                    shot(f"{name}-{theme}")
                if theme == "dark" and not missing("get_stash_items", "estimate_conversion"):
                    app.window("main").emit("dock-open-convert", {"itemIds": [PNG_ID]})
                    wait_for(lambda: run("return !!document.querySelector('[role=dialog]')"), 3)
                    shot("convert-dialog-dark")
                    key("Escape")

            # -- Advanced: the storage figures and clearing the stash
            if need("the storage section", "get_stash_stats"):
                tab("advanced")
                stats = app.window("main").invoke("get_stash_stats")["value"]
                shown = wait_for(lambda: run(TEXT, "[data-stash-stats]") != "…" and run(TEXT, "[data-stash-stats]"), 3)
                check(f"the storage row shows the stash's figures ({shown!r})",
                      bool(shown) and shown.startswith(f"{stats['count']} items, "))
                for theme in ["dark", "light"]:
                    set_theme(theme)
                    tab("advanced")
                    scroll(4000)
                    run(CLICK_TEXT, "button", "Clear stash")
                    wait_for(lambda: run("return !!document.querySelector('[role=dialog]')"), 3)
                    shot(f"advanced-confirm-{theme}")
                    if theme == "dark":
                        run(CLICK_TEXT, "[role=dialog] button", "Cancel")
                        check("Cancel keeps the stash", bool(wait_for(
                            lambda: not run("return !!document.querySelector('[role=dialog]')"), 3)) and
                              len(stash()) == stats["count"])
                run(CLICK_TEXT, "[role=dialog] button", "Clear stash")
                check("Clear stash, once confirmed, empties the stash", bool(wait_for(lambda: stash() == [], 5)))

    print(f"{len(failures)} failure(s), {len(skipped)} skipped")
    return 1 if failures else 0


# Arguments that make a probe change nothing.
PROBE_ARGS = {"remove_stash_item": {"id": "00000000-0000-4000-8000-000000000000"},
              "estimate_conversion": {"id": "00000000-0000-4000-8000-000000000000",
                                      "options": {"type": "document", "format": "markdown"}},
              "convert_stash_items": {"ids": [], "options": {"type": "document", "format": "markdown"}},
              "update_preferences": {"prefs": None}}

if __name__ == "__main__":
    sys.exit(main())
