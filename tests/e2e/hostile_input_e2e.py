#!/usr/bin/env python3
"""Hostile input met by the real program (through WebDriver, on the private
display of scripts/with-display):

  - it starts although a folder (with a file in it) sits at its
    single-instance socket's path in the private runtime folder, and that
    path is its socket afterwards;
  - page messages nested 100,000 deep (a command's arguments, an unknown
    command, an event's payload) are each answered with an error, and the
    program goes on answering;
  - while a client of the same user trickles a byte every 1.5 s into the
    socket, a second launch exits 0 and the hidden settings window comes
    forward; a second launch whose hand-over is not taken exits non-zero
    and says so.

    hostile_input_e2e.py PROGRAM
"""
import json
import os
import pathlib
import socket
import stat
import subprocess
import sys
import threading

from harness import Program, check, failures, wait_for, x_window  # noqa: E402

DEEP = "invalid invoke message: arrays and objects are nested deeper than 256 levels"


def post_raw(app, text):
    """The back end's answer to a message the page posts as it stands."""
    answer = app.run_async(
        "return await window.webkit.messageHandlers.pebblecove.postMessage(arguments[0]);", text)
    return json.loads(answer) if isinstance(answer, str) else answer


def main():
    program = sys.argv[1]
    runtime = pathlib.Path(os.environ["XDG_RUNTIME_DIR"])
    sock_path = runtime / "com_pebblecove_desktop_si.sock"
    (sock_path / "inner").mkdir(parents=True)
    (sock_path / "inner" / "left.txt").write_text("left over\n")

    with Program(program) as app:
        app.window("main").first_render_ready()
        check("the socket's path holds the program's socket",
              bool(wait_for(lambda: stat.S_ISSOCK(os.lstat(sock_path).st_mode), 10)))

        deep = "[" * 100_000 + "]" * 100_000
        messages = {
            "a command's arguments": '{"cmd": "get_preferences", "args": {"x": ' + deep + "}}",
            "an unknown command": '{"cmd": "no_such_command", "args": ' + deep + "}",
            "an event's payload": '{"cmd": "plugin:event|emit", "args": {"event": "e", "payload": ' + deep + "}}",
        }
        for what, text in messages.items():
            answer = post_raw(app, text)
            check(f"nested 100,000 deep in {what}: answered with the error ({str(answer)[:120]})",
                  answer == {"error": DEEP})
        prefs = app.invoke("get_preferences")
        check("the program still answers", prefs.get("ok") is True)

        # The settings window hidden; a second launch must bring it back
        # while a trickling client holds a connection open.
        app.invoke("plugin:window|hide")
        check("settings window hidden", bool(wait_for(lambda: x_window("^PebbleCove$") is None, 10)))
        stop = threading.Event()
        slow = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        slow.connect(str(sock_path))

        def trickle():
            for byte in b'{"args":["slow"],"cwd":"/"}':
                try:
                    slow.send(bytes([byte]))
                except OSError:
                    return  # closed by the program
                if stop.wait(1.5):
                    return

        sender = threading.Thread(target=trickle, daemon=True)
        sender.start()
        second = subprocess.run([program], capture_output=True, text=True, timeout=30)
        check(f"second launch beside a trickling client exits 0 (got {second.returncode}: {second.stderr[-300:]})",
              second.returncode == 0)
        check("the settings window comes forward",
              bool(wait_for(lambda: x_window("^PebbleCove$") is not None, 10)))
        slow.settimeout(10)
        try:
            closed = slow.recv(1) == b""
        except ConnectionResetError:
            closed = True
        except socket.timeout:
            closed = False
        check("the trickling connection is closed by the program", closed)
        stop.set()
        slow.close()

    # A listener that takes connections but never answers: the launch says
    # it was not handed over.
    if os.path.lexists(sock_path):
        sock_path.unlink()  # the socket, should the program have left it
    mute = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    mute.bind(str(sock_path))
    mute.listen(4)
    launch = subprocess.run([program], capture_output=True, text=True, timeout=30)
    check(f"a launch that is not taken over exits non-zero (got {launch.returncode})", launch.returncode != 0)
    check(f"and says so ({launch.stderr.strip()[-200:]!r})",
          "the running copy did not take this launch over (no answer)" in launch.stderr)
    mute.close()

    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        return 1
    print("ok", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
