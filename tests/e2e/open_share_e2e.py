#!/usr/bin/python3
"""Opening, revealing, mailing and copying in the real program, with the
desktop's parts stood in for (run through scripts/with-display):

  - open_file_path, open_stash_folder and open_roadmap_url reach the
    default handler of the temporary HOME with the file's, the folder's and
    the page's address; a system path is refused before anything opens;
  - reveal_stash_item without a file manager opens the item's folder, with
    a stand-in FileManager1 on the bus it calls ShowItems with the file;
  - email_stash_item runs the xdg-email found first on PATH with one clean
    subject argument for a name holding a line break and an "&attach=";
  - copy_stash_item_path leaves the path on the CLIPBOARD, where another X
    client (xclip) reads it;
  - share_stash_item without a portal shows GTK's "open with" chooser for
    the file; with a stand-in OpenURI portal on the bus it asks the portal
    to let the user choose ("ask") for the staged file, and a portal that
    answers a failure raises "Share failed" with the portal's message.

    open_share_e2e.py PROGRAM [SHOTS_DIR]
"""
import json
import os
import pathlib
import subprocess
import sys
import time
import uuid

from harness import (Program, RecordingHandler, check, data_dir, failures, screenshot, seed_store, wait_for,
                     window_ids, x_window)

HERE = pathlib.Path(__file__).resolve().parent


def as_path(address):
    """A recorded argument as a path: handlers may get the address or the path."""
    from urllib.parse import unquote, urlparse
    return unquote(urlparse(address).path) if address.startswith("file://") else address


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    home = pathlib.Path(os.environ["HOME"])

    # The seeded stash: one staged file whose name anyone could have chosen.
    item_id = str(uuid.uuid4())
    staged = data_dir() / "pebblecove" / item_id / "plan.txt"
    staged.parent.mkdir(parents=True)
    staged.write_text("the plan\n")
    hostile = "Plan\n&attach=/etc/passwd"
    seed_store("stash.json", [{
        "id": item_id, "kind": "file", "name": hostile, "sizeBytes": 9, "path": None,
        "stagedPath": str(staged), "preview": None, "mimeType": "text/plain", "selected": False,
        "stagedAt": int(time.time()), "missing": False}])

    opener = RecordingHandler()
    mail_log = home / "xdg-email.txt"
    mailer = home / "bin" / "xdg-email"
    mailer.write_text("#!/usr/bin/python3\nimport json, sys\n"
                      f"open({str(mail_log)!r}, 'a').write(json.dumps(sys.argv[1:]) + '\\n')\n")
    mailer.chmod(0o755)
    env = dict(os.environ, PATH=f"{home / 'bin'}:{os.environ['PATH']}")

    with Program(program, env=env) as app:
        page = app.window("main")
        page.first_render_ready()

        def answer(cmd, args=None):
            got = page.invoke(cmd, args)
            return got["value"] if got.get("ok") else "error: " + got.get("error", "?")

        # Opening.
        check("open_file_path answers null", answer("open_file_path", {"path": str(staged)}) is None)
        check("open_stash_folder answers null", answer("open_stash_folder") is None)
        check("open_roadmap_url answers null", answer("open_roadmap_url") is None)
        refused = answer("open_file_path", {"path": "/etc/passwd"})
        check(f"a system path is refused: {refused}", refused == "error: Rejected system path: /etc/passwd")
        opened = opener.wait(3)
        check(f"the default handler got the file, the staging folder and the roadmap {opened}",
              len(opened) == 3 and as_path(opened[0]) == str(staged)
              and as_path(opened[1]) == str(data_dir() / "pebblecove")
              and opened[2] == "https://app.pebblecove.app/roadmap")

        # Reveal: the folder without a file manager, then ShowItems with one.
        check("reveal_stash_item answers null", answer("reveal_stash_item", {"id": item_id}) is None)
        opened = opener.wait(4)
        check(f"without a file manager the item's folder opens {opened[3:]}",
              len(opened) == 4 and as_path(opened[3]) == str(staged.parent))
        shown = home / "show-items.txt"
        standin = subprocess.Popen(["/usr/bin/python3", str(HERE / "file_manager_standin.py"), str(shown)],
                                   stdout=subprocess.PIPE, text=True)
        try:
            check("the stand-in file manager owns its name", standin.stdout.readline().strip() == "ready")
            check("reveal_stash_item answers null", answer("reveal_stash_item", {"id": item_id}) is None)
            calls = wait_for(lambda: shown.exists() and shown.read_text().splitlines(), 10)
            check(f"ShowItems got the staged file's address {calls}",
                  bool(calls) and [json.loads(c) for c in calls] == [
                      {"method": "ShowItems", "uris": [staged.as_uri()]}])
            check("and nothing more went to the default handler", len(opener.opened()) == 4)
        finally:
            standin.terminate()
            standin.wait(timeout=10)

        # E-mail through the xdg-email first on PATH.
        check("email_stash_item answers null", answer("email_stash_item", {"id": item_id}) is None)
        mailed = wait_for(lambda: mail_log.exists() and mail_log.read_text().splitlines(), 10)
        check(f"xdg-email got one clean subject and the file {mailed}",
              bool(mailed) and [json.loads(m) for m in mailed] == [
                  ["--subject", "Plan&attach=/etc/passwd", "--attach", str(staged)]])

        # The clipboard, read by another X client.
        check("copy_stash_item_path answers null", answer("copy_stash_item_path", {"id": item_id}) is None)
        pasted = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True,
                                timeout=10).stdout
        check(f"xclip reads the copied path {pasted!r}", pasted == str(staged))

        # Share without a portal: GTK's chooser for the file's type.
        shared = answer("share_stash_item", {"id": item_id})
        check(f"share_stash_item without a portal answers null: {shared!r}", shared is None)
        chooser = wait_for(lambda: x_window("^Share$"), 10)
        check(f"the application chooser is shown {chooser}", chooser is not None)
        if chooser and shots:
            screenshot(shots / "share-chooser.png")
        if chooser:
            ids = window_ids("^Share$")
            subprocess.run(["xdotool", "windowactivate", "--sync", ids[0], "key", "Escape"], timeout=10)
            check("Escape closes the chooser", wait_for(lambda: x_window("^Share$") is None, 10))

        # Share through a stand-in portal: done, then failed.
        page.listen("dock-notify")
        for response in (0, 2):
            calls = home / f"portal-{response}.txt"
            portal = subprocess.Popen(["/usr/bin/python3", str(HERE / "portal_standin.py"), str(calls), str(response)],
                                      stdout=subprocess.PIPE, text=True)
            try:
                check("the stand-in portal owns its name", portal.stdout.readline().strip() == "ready")
                shared = answer("share_stash_item", {"id": item_id})
                check(f"share_stash_item through the portal answers null: {shared!r}", shared is None)
                got = wait_for(lambda: calls.exists() and calls.read_text().splitlines(), 10)
                check(f"the portal was asked to let the user choose for the staged file {got}",
                      bool(got) and [json.loads(c) for c in got] == [
                          {"method": "OpenFile", "path": str(staged), "ask": True}])
                if response == 2:
                    notices = wait_for(lambda: page.payloads("dock-notify"), 10) or []
                    check(f"a failed portal raises Share failed {notices}",
                          len(notices) == 1 and notices[0]["title"] == "Share failed"
                          and notices[0]["kind"] == "warn" and bool(notices[0].get("message")))
                else:
                    time.sleep(0.5)
                    check("a portal that opened the file raises no notice", page.payloads("dock-notify") == [])
            finally:
                portal.terminate()
                portal.wait(timeout=10)
        check("an unknown id is named", answer("reveal_stash_item", {"id": "nope"}) == "error: no such stash item")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
