#!/usr/bin/python3
"""The quick preview and the stash search in the real program, with a seeded
stash (run through scripts/with-display):

  - search: typing filters the list and selects the first row again; the
    arrows and Enter open the selected item (the desktop's handler gets its
    staged file); Ctrl+Backspace puts it back (it leaves the stash); another
    window taking the focus hides the search, which asks for no list while
    hidden, and shows its query and the changed list on the next open; the
    close button destroys it and the next open starts empty; a press on a
    row drags its file onto a drop target;
  - preview: a JPEG shows its stored picture, a folder its card, a PDF the
    system's rendering, a page with a script its text as written, a text
    file its text; removing the shown item shows "This item is no longer in
    the stash." and undo brings it back; Space hides the window and the next
    open shows the same item;
  - both windows: Tab reaches every control with its ring, and every button
    without text has a name;
  - screenshots of each preview kind and of the search (results, no matches,
    empty stash), dark and light.

Preview kinds that need commands the back end does not have yet are left
out with a "skip" line naming them.

    aux_windows_e2e.py PROGRAM [SCREENSHOT_DIR]
"""
import base64
import pathlib
import subprocess
import sys
import time
import uuid

sys.dont_write_bytecode = True
HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from harness import (DriverError, Pointer, Program, RecordingHandler, activate_window, check, data_dir,  # noqa: E402
                     envelope, failures, set_general, wait_for, window_screenshot, x_window)
from settings_e2e import FOCUSABLE, NAMELESS, key, png_bytes  # noqa: E402

skipped = []
DROP_AT = (20, 20)
IDS = {name: str(uuid.uuid4()) for name in ["jpeg", "pdf", "html", "text", "folder", "photo", "notes", "lost"]}
SCRIPTED_PAGE = ("<!doctype html><html><body><h1 id=t>Written text</h1>"
                 "<script>document.getElementById('t').textContent = 'Rewritten by a script';</script>"
                 "</body></html>")
# A one-page PDF with a filled square and a line of text.
PDF_PAGE = b"0.2 0.5 0.9 rg 20 20 100 100 re f BT /F1 24 Tf 140 60 Td (PDF page) Tj ET"
PDF = (b"%%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
       b"2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
       b"3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
       b"/Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
       b"4 0 obj << /Length %d >> stream\n%s\nendstream endobj\n"
       b"5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
       b"trailer << /Root 1 0 R >>\n%%%%EOF\n") % (len(PDF_PAGE), PDF_PAGE)


def seed():
    """Staged files for each preview kind, plus three for the search."""
    root = data_dir() / "pebblecove"
    source = pathlib.Path.home() / "sources"
    source.mkdir(parents=True, exist_ok=True)
    picture = png_bytes(256, 170)
    files = {
        "jpeg": ("image", "beach.jpg", png_bytes(640, 425), "image/jpeg",
                 "data:image/png;base64," + base64.b64encode(picture).decode()),
        # Second in the list: the search releases it, the previews need the rest.
        "photo": ("file", "holiday-photo.JPG", png_bytes(32, 32), "image/jpeg", None),
        "pdf": ("file", "report.pdf", PDF, "application/pdf", None),
        "html": ("file", "page.html", SCRIPTED_PAGE.encode(), "text/html", None),
        "text": ("file", "main.rs", b"fn main() {\n    println!(\"hello\");\n}\n", "text/x-rust", None),
        "notes": ("file", "meeting-notes.md", b"# Notes\n" * 200, "text/markdown", None),
    }
    items = []
    for key_name, (kind, name, data, mime, preview) in files.items():
        item_id = IDS[key_name]
        (root / item_id).mkdir(parents=True)
        (root / item_id / name).write_bytes(data)
        items.append({"id": item_id, "kind": kind, "name": name, "sizeBytes": len(data),
                      "path": str(source / name), "stagedPath": str(root / item_id / name), "preview": preview,
                      "mimeType": mime, "selected": False, "stagedAt": int(time.time()), "missing": False})
    bundle = root / IDS["folder"] / "Notes.app"
    (bundle / "Contents").mkdir(parents=True)
    (bundle / "Contents" / "Info.plist").write_text("<plist/>\n")
    items.append({"id": IDS["folder"], "kind": "folder", "name": "Notes.app", "sizeBytes": 9, "path": None,
                  "stagedPath": str(bundle), "preview": None, "mimeType": "inode/directory", "selected": False,
                  "stagedAt": int(time.time()), "missing": False})
    items.append({"id": IDS["lost"], "kind": "file", "name": "lost-photo.png", "sizeBytes": 3, "path": None,
                  "stagedPath": str(root / IDS["lost"] / "lost-photo.png"), "preview": None, "mimeType": None,
                  "selected": False, "stagedAt": int(time.time()), "missing": True})
    (data_dir() / "stash.json").write_text(envelope(items))
    return items


# A control's ring may be drawn by the box around it (the search field's).
RING = """
const e = document.activeElement;
if (!e || e === document.body) return null;
const drawn = (el) => { const cs = getComputedStyle(el);
  return cs.boxShadow !== 'none' || (cs.outlineStyle !== 'none' && parseFloat(cs.outlineWidth) > 0); };
const box = e.closest('[data-search-box]');
return {name: e.getAttribute('aria-label') || e.textContent.trim().slice(0, 40) || e.type,
        ring: drawn(e) || (!!box && drawn(box)), visible: e.matches(':focus-visible')};"""


def keyboard_scan(app, label, title):
    """Tab from the first control through all of them; rings and names."""
    app.window(label)
    activate_window(f"^{title}$")
    time.sleep(0.3)
    expected = app.run(FOCUSABLE)
    seen = []
    first = None
    for _ in range(len(expected) + 5):
        key("Tab")
        first = app.run(RING)
        if first and first["name"] == expected[0]:
            break
    seen = [first]
    for _ in expected[1:]:
        key("Tab")
        seen.append(app.run(RING))
    names = [s["name"] if s else None for s in seen]
    check(f"Tab reaches every control of {label} in order {expected}", names == expected)
    check(f"each control of {label} shows its ring {seen}", all(s and s["ring"] and s["visible"] for s in seen))
    check(f"every button of {label} without text has a name", app.run(NAMELESS) == [])


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    items = seed()
    by_id = {i["id"]: i for i in items}
    opener = RecordingHandler((*RecordingHandler.TYPES, "image/jpeg"))
    pointer = Pointer()

    # The drop target is up before the search shows, so it takes no focus from it.
    dropped = pathlib.Path.home() / "dropped.txt"
    target = subprocess.Popen(["/usr/bin/python3", str(HERE / "drag_windows.py"), "target", str(dropped),
                               *map(str, DROP_AT)], stdout=subprocess.PIPE, text=True)
    target.stdout.readline()
    try:
        return run_all(program, shots, items, by_id, opener, pointer, dropped)
    finally:
        target.terminate()
        target.wait(timeout=5)


def run_all(program, shots, items, by_id, opener, pointer, dropped):
    with Program(program) as app:
        app.window("main").first_render_ready()

        def ok(cmd, args=None):
            answer = app.window("main").invoke(cmd, args)
            if not answer.get("ok"):
                raise SystemExit(f"{cmd}: {answer}")
            return answer["value"]

        def has(*commands):
            gone = [c for c in commands if "not found" in app.window("main").invoke(c, {}).get("error", "")]
            return gone

        def stash_ids():
            return [i["id"] for i in ok("get_stash_items")]

        def shot(title, name):
            if shots:
                time.sleep(1.0)  # the whole window repaints after a theme change
                path = window_screenshot(title, shots / f"{name}.png")
                print(f"screenshot {path}", flush=True)

        def in_search(script, *args):
            return app.window("stash-search").run(script, *args)

        def in_preview(script, *args):
            return app.window("quick-preview").run(script, *args)

        def activate(title):
            activate_window(f"^{title}$")
            time.sleep(0.3)

        # -- search
        ok("open_stash_search")
        search = app.window("stash-search")
        search.first_render_ready()
        activate("PebbleCove Search")
        rows = "return [...document.querySelectorAll('[data-row]')].map((r) => r.dataset.row)"
        selected = "return document.querySelector('[data-row][aria-selected=true]')?.dataset.row ?? null"
        listed = [i["id"] for i in items if not i["missing"]]
        check("the search lists every item that is not missing",
              bool(wait_for(lambda: in_search(rows) == listed, 5)))
        check("the count reads 7 items", in_search("return document.querySelector('[data-count]').textContent")
              == "7 items")
        for theme in ["dark", "light"]:
            set_general(app.window("main"), theme=theme)
            app.window("stash-search")
            wait_for(lambda: in_search("return document.documentElement.dataset.theme") == theme, 3)
            shot("PebbleCove Search", f"search-results-{theme}")
        app.window("stash-search")
        activate("PebbleCove Search")
        key("Down")
        key("Down")
        check("the arrows move the selection", bool(wait_for(lambda: in_search(selected) == listed[2], 3)))
        subprocess.run(["xdotool", "type", "--delay", "60", "photo"], check=True)
        check("typing filters the list", bool(wait_for(lambda: in_search(rows) == [IDS["photo"]], 3)))
        check("and selects the first row again", in_search(selected) == IDS["photo"])
        check("one match reads 1 items", in_search("return document.querySelector('[data-count]').textContent")
              == "1 items")
        subprocess.run(["xdotool", "type", "--delay", "40", "zzz"], check=True)
        wait_for(lambda: in_search(rows) == [], 3)
        for theme in ["dark", "light"]:
            set_general(app.window("main"), theme=theme)
            app.window("stash-search")
            time.sleep(0.3)
            shot("PebbleCove Search", f"search-no-matches-{theme}")
        app.window("stash-search")
        check("no matches shows its panel", "No matches" in (in_search(
            "return document.querySelector('[data-empty]')?.textContent") or ""))
        activate("PebbleCove Search")
        key("Return")
        key("ctrl+BackSpace")
        time.sleep(0.3)
        check("Enter and Ctrl+Backspace with no rows do nothing",
              opener.opened() == [] and len(stash_ids()) == len(items))
        app.window("stash-search")
        in_search("""const e = document.querySelector('input');
            Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(e, '');
            e.dispatchEvent(new Event('input', {bubbles: true}));""")
        wait_for(lambda: in_search(rows) == listed, 3)
        activate("PebbleCove Search")
        key("Down")
        key("Return")
        opened = opener.wait(1)
        check(f"Down and Enter open the second item's staged file {opened}",
              opened == [by_id[listed[1]]["stagedPath"]])
        app.window("stash-search")
        activate("PebbleCove Search")
        if x_window("^PebbleCove Search$"):
            key("ctrl+BackSpace")
            check("Ctrl+Backspace puts the selected item back: it leaves the stash",
                  bool(wait_for(lambda: listed[1] not in stash_ids(), 5)))
            check("and leaves the search list", bool(wait_for(lambda: listed[1] not in in_search(rows), 3)))
        else:
            check("the search is still shown after opening a file", False)

        # A press on a row drags its file onto the drop target.
        app.window("stash-search")
        activate("PebbleCove Search")
        box = x_window("^PebbleCove Search$")
        row = in_search("const r = document.querySelectorAll('[data-row]')[0].getBoundingClientRect();"
                        "return [r.left + 60, r.top + r.height / 2]")
        start = (box["X"] + int(row[0]), box["Y"] + int(row[1]))
        end = (DROP_AT[0] + 100, DROP_AT[1] + 60)
        pointer.move(*start)
        time.sleep(0.2)
        pointer.down()
        time.sleep(0.3)
        pointer.glide(start, end, steps=15, pause=0.03)
        time.sleep(0.3)
        pointer.up()
        got = wait_for(lambda: dropped.exists() and dropped.read_text().split(), 5)
        want = pathlib.Path(by_id[listed[0]]["stagedPath"]).as_uri()
        check(f"a press on a row drags its file to the target {got}", bool(got) and got[0] == want)

        # Focus elsewhere hides the search; the next open keeps the query.
        ok("open_stash_search")
        app.window("stash-search")
        activate("PebbleCove Search")
        subprocess.run(["xdotool", "type", "--delay", "60", "notes"], check=True)
        typed = wait_for(lambda: in_search(rows) == [IDS["notes"], IDS["folder"]], 3)
        value = in_search("return document.querySelector('input').value")
        active = in_search("return document.activeElement.tagName")
        check(f"after a press on a row typing still filters ({value!r}, focus on {active})", bool(typed))
        activate("PebbleCove Test Target")
        check("another window taking the focus hides the search",
              bool(wait_for(lambda: x_window("^PebbleCove Search$") is None, 5)))
        # Hidden, it asks for no list on a change; shown again, it asks once.
        check("the hidden search's page knows it is hidden",
              bool(wait_for(lambda: in_search("return document.visibilityState") == "hidden", 5)))
        # The channel is held by the page: its script object, and so the
        # wrapper, would otherwise be made afresh after a collection.
        in_search("""
          window.__asked = 0;
          const channel = window.webkit.messageHandlers.pebblecove;
          window.__channel = channel;
          const post = channel.postMessage.bind(channel);
          channel.postMessage = (text) => {
            if (JSON.parse(text).cmd === 'get_stash_items') window.__asked += 1;
            return post(text);
          };
          return null;""")
        ok("remove_stash_item", {"id": IDS["folder"]})
        time.sleep(0.5)
        check("the hidden search asks for no list", in_search("return window.__asked") == 0)
        ok("open_stash_search")
        check("the next open shows it again", bool(wait_for(lambda: x_window("^PebbleCove Search$"), 5)))
        shown = wait_for(lambda: in_search(rows) == [IDS["notes"]], 5)
        asked = in_search("return window.__asked")
        counted = in_search("return window.webkit.messageHandlers.pebblecove === window.__channel")
        check(f"and asks for the list once shown (asked {asked} time(s), rows {in_search(rows)}, counted {counted})",
              bool(shown) and asked == 1)
        ok("undo_remove")
        wait_for(lambda: sorted(in_search(rows)) == sorted([IDS["notes"], IDS["folder"]]), 5)
        kept = in_search("return document.querySelector('input').value")
        check(f"with the query kept ({kept!r})", kept == "notes")
        keyboard_scan(app, "stash-search", "PebbleCove Search")
        app.window("stash-search")
        try:
            in_search("setTimeout(() => document.querySelector('button[aria-label=Close]').click(), 50)")
        except DriverError:
            pass  # the page may go before its answer
        check("the close button destroys the window", bool(wait_for(lambda: "stash-search" not in app.labels(), 5)))
        ok("open_stash_search")
        fresh = app.window("stash-search")
        fresh.first_render_ready()
        check("the next open starts with an empty query", in_search("return document.querySelector('input').value")
              == "")

        # -- preview
        missing_text = has("read_stash_text")
        missing_native = has("get_native_preview_data_uri")
        cases = [("jpeg", "image", []), ("folder", "folder", []), ("pdf", "image", missing_native),
                 ("html", "html", missing_text), ("text", "text", missing_text)]
        preview = None
        for name, kind, gone in cases:
            if gone:
                print(f"skip the {name} preview (missing: {', '.join(gone)})", flush=True)
                skipped.append(name)
                continue
            ok("open_quick_preview", {"itemId": IDS[name]})
            preview = app.window("quick-preview")
            preview.first_render_ready()
            item = by_id[IDS[name]]
            shown = wait_for(lambda: in_preview(
                "return document.querySelector('[data-preview-title]').textContent === arguments[0] && "
                "document.querySelector('main [data-preview]')?.dataset.preview", item["name"]) == kind and kind, 10)
            check(f"the {name} item shows the {kind} preview", shown == kind)
            if name == "jpeg":
                src = in_preview("return document.querySelector('main img').getAttribute('src')")
                check("the JPEG shows its stored picture, not the file", src == item["preview"])
                size = in_preview("const i = document.querySelector('main img');"
                                   "return [i.naturalWidth, i.clientWidth]")
                check(f"at its own size {size}", size == [256, 256])
            if name == "folder":
                check("the folder card reads Folder", in_preview(
                    "return document.querySelector('[data-card-kind]').textContent") == "Folder · 9.0 B")
                check("the footer names the folder's type in words", in_preview(
                    "return document.querySelector('[data-preview-details]').textContent") == "Folder · 9.0 B")
            if name == "html":
                check("the frame is sandboxed without allowances", in_preview(
                    "return document.querySelector('iframe').getAttribute('sandbox')") == "")
            for theme in ["dark", "light"]:
                set_general(app.window("main"), theme=theme)
                app.window("quick-preview")
                time.sleep(0.3)
                shot("PebbleCove Preview", f"preview-{name}-{theme}")
            if name == "html" and shots:
                print("look: the page in the frame reads 'Written text'", flush=True)

        if preview:
            # The shown item leaves the stash and comes back by undo.
            ok("open_quick_preview", {"itemId": IDS["jpeg"]})
            preview = app.window("quick-preview")
            wait_for(lambda: in_preview("return document.querySelector('[data-preview-title]').textContent")
                     == "beach.jpg", 5)
            ok("remove_stash_item", {"id": IDS["jpeg"]})
            message = "return document.querySelector('[data-preview=message]')?.textContent ?? null"
            check("removing the shown item shows its message", bool(wait_for(
                lambda: app.window("quick-preview").run(message) == "This item is no longer in the stash.", 5)))
            check("and the title Preview unavailable", app.window("quick-preview").run(
                "return document.querySelector('[data-preview-title]').textContent") == "Preview unavailable")
            ok("undo_remove")
            check("undo brings the preview back", bool(wait_for(lambda: app.window("quick-preview").run(
                "return document.querySelector('main [data-preview]')?.dataset.preview") == "image", 5)))
            activate("PebbleCove Preview")
            key("space")
            check("Space hides the preview", bool(wait_for(lambda: x_window("^PebbleCove Preview$") is None, 5)))
            # Hidden, it is sent no list; shown again, it asks for the list.
            check("the hidden preview's page knows it is hidden",
                  bool(wait_for(lambda: in_preview("return document.visibilityState") == "hidden", 5)))
            in_preview("""
              window.__heardLists = 0;
              const receiver = window.__PEBBLECOVE_IPC__;
              const deliver = receiver.event;
              receiver.event = (name, payload) => {
                if (name === 'stash-changed' && payload !== 'null') window.__heardLists += 1;
                return deliver(name, payload);
              };
              return null;""")
            ok("remove_stash_item", {"id": IDS["jpeg"]})
            time.sleep(0.5)
            check("the hidden preview is sent no list", in_preview("return window.__heardLists") == 0)
            ok("open_quick_preview", {"itemId": IDS["jpeg"]})
            check("the next open shows it again", bool(wait_for(lambda: x_window("^PebbleCove Preview$"), 5)))
            check("and the item removed while it was hidden is gone from it", bool(wait_for(
                lambda: app.window("quick-preview").run(message) == "This item is no longer in the stash.", 5)))
            ok("undo_remove")
            check("with the same item once it is back", bool(wait_for(lambda: app.window("quick-preview").run(
                "return document.querySelector('[data-preview-title]').textContent") == "beach.jpg", 5)))
            check("the shown preview reads the list again", in_preview("return window.__heardLists") >= 1)
            keyboard_scan(app, "quick-preview", "PebbleCove Preview")

        # -- the search over an empty stash
        ok("clear_stash")
        app.window("stash-search")
        wait_for(lambda: app.window("stash-search").run(rows) == [], 5)
        ok("open_stash_search")
        for theme in ["dark", "light"]:
            set_general(app.window("main"), theme=theme)
            app.window("stash-search")
            time.sleep(0.3)
            shot("PebbleCove Search", f"search-empty-{theme}")
        check("an empty stash shows Nothing stashed yet", "Nothing stashed yet" in (app.window("stash-search").run(
            "return document.querySelector('[data-empty]')?.textContent") or ""))

    print(f"{len(failures)} failure(s), {len(skipped)} skipped")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
