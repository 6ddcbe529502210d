#!/usr/bin/env python3
"""The stash commands in the real program, invoked from the settings page
(run through scripts/with-display):

  - add_text_to_stash, get_stash_items, remove_stash_item, undo_remove and
    get_stash_stats answer as the page expects, and after each change the
    page's listener gets "stash-changed" with the whole list;
  - remove_stash_item without its id is rejected with the dispatcher's text;
  - open_quick_preview builds the preview window once; the second call
    sends "quick-preview-show" with the new id instead; open_stash_search
    builds the search window (screenshots of both);
  - the list reaches stash.json.

    stash_e2e.py PROGRAM [SCREENSHOT_DIR]
"""
import pathlib
import sys
import time

from harness import (Program, check, data_dir, failures, read_store, wait_for, window_screenshot)


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    with Program(program) as app:
        main_window = app.window("main")
        main_window.first_render_ready()
        main_window.listen("stash-changed", "quick-preview-show")

        def ok(cmd, args=None):
            answer = main_window.invoke(cmd, args)
            if not answer.get("ok"):
                raise SystemExit(f"{cmd}: {answer}")
            return answer["value"]

        def changed():
            """The one "stash-changed" the last change sent: its list."""
            got = main_window.wait_events(1)
            time.sleep(0.2)
            got += main_window.events()
            lists = [e["payload"] for e in got if e["event"] == "stash-changed"]
            return lists[0] if len(lists) == 1 else {"events": got}

        first = ok("add_text_to_stash", {"content": "hello"})
        check(f"add_text_to_stash answers the new item {first}",
              first["kind"] == "text" and first["name"] == "Text snippet" and first["sizeBytes"] == 5)
        check("its stash-changed carries the whole list", changed() == [first])
        second = ok("add_text_to_stash", {"content": "world!"})
        check("a second add sends both", changed() == [first, second])
        listed = ok("get_stash_items")
        check(f"get_stash_items answers the list in order {[i['id'] for i in listed]}", listed == [first, second])
        check("with the keys in their order",
              list(listed[0]) == ["id", "kind", "name", "sizeBytes", "path", "stagedPath", "preview", "mimeType",
                                  "selected", "stagedAt", "missing"])

        check("remove_stash_item answers null", ok("remove_stash_item", {"id": first["id"]}) is None)
        check("and sends the list without it", changed() == [second])
        check("undo_remove answers true", ok("undo_remove") is True)
        check("and sends the item back at the end", changed() == [second, first])

        stats = ok("get_stash_stats")
        check(f"get_stash_stats {stats}",
              stats == {"count": 2, "totalBytes": 11, "stagingRoot": str(data_dir() / "pebblecove")})
        check("reading sends nothing", main_window.events() == [])

        refused = main_window.invoke("remove_stash_item", {})
        check(f"remove_stash_item with {{}} is rejected {refused}", refused == {
            "error": "invalid args `id` for command `remove_stash_item`: command remove_stash_item missing required key id"})
        check("and the list is unchanged", ok("get_stash_items") == [second, first])

        # The quick preview: built by the first call, told by the second.
        check("open_quick_preview builds the window", ok("open_quick_preview", {"itemId": first["id"]}) is None)
        preview = app.window("quick-preview")
        preview.first_render_ready()
        check("the preview page reads its item from its address",
              preview.run("return location.hash") == f"#preview/{first['id']}")
        main_window = app.window("main")
        check("no event for a new window", main_window.events() == [])
        check("a second open_quick_preview answers null", ok("open_quick_preview", {"itemId": second["id"]}) is None)
        told = [e for e in main_window.wait_events(1) if e["event"] == "quick-preview-show"]
        check(f"and sends quick-preview-show with its id {told}", told == [{"event": "quick-preview-show",
                                                                            "payload": second["id"]}])
        check("to the same window, at its first address",
              app.labels().count("quick-preview") == 1
              and app.window("quick-preview").run("return location.hash") == f"#preview/{first['id']}")
        if shots:
            time.sleep(0.5)
            path = window_screenshot("PebbleCove Preview", shots / "quick-preview.png")
            print(f"screenshot {path}")

        # The search window, built by its command.
        check("open_stash_search answers null", ok("open_stash_search") is None)
        app.window("stash-search").first_render_ready()
        if shots:
            time.sleep(0.5)
            path = window_screenshot("PebbleCove Search", shots / "stash-search.png")
            print(f"screenshot {path}")
        main_window = app.window("main")

        saved = wait_for(lambda: (s := read_store("stash.json")) and len(s) == 2 and s, 5)
        check("the list reaches stash.json", bool(saved) and [i["id"] for i in saved] == [second["id"], first["id"]])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
