#!/usr/bin/python3
"""GTK windows for the drag-activation test, one role a process:

    drag_windows.py source file PATH [--fullscreen]   offers PATH as text/uri-list
    drag_windows.py source files PATH...              offers all the PATHs as text/uri-list
    drag_windows.py source text TEXT [--fullscreen]   offers TEXT as plain text
    drag_windows.py target OUT X Y                    appends each dropped URI to OUT, and
                                                      "click X Y" for each button press on it

The source is "PebbleCove Test Source" at (100, 100), 300 x 200; the target
"PebbleCove Test Target", 200 x 120 at (X, Y). Each prints "ready" once shown.
"""
import signal
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gio, Gdk, Gtk  # noqa: E402


def ready(win):
    def mapped(*_):
        GLib.timeout_add(200, lambda: print("ready", flush=True) or False)
        return False
    win.connect("map-event", mapped)


def source(kind, values, fullscreen):
    win = Gtk.Window(title="PebbleCove Test Source")
    win.set_default_size(300, 200)
    win.move(100, 100)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label=f"drag {kind}"))
    if kind in ("file", "files"):
        targets = [Gtk.TargetEntry.new("text/uri-list", 0, 0)]
    else:
        targets = [Gtk.TargetEntry.new("text/plain;charset=utf-8", 0, 1), Gtk.TargetEntry.new("UTF8_STRING", 0, 1)]
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY | Gdk.DragAction.MOVE)

    def get(_widget, _ctx, data, _info, _time):
        if kind in ("file", "files"):
            data.set_uris([Gio.File.new_for_path(v).get_uri() for v in values])
        else:
            data.set_text(values[0], -1)
    box.connect("drag-data-get", get)
    win.add(box)
    if fullscreen:
        win.fullscreen()
    ready(win)
    win.show_all()


def target(out, x, y):
    win = Gtk.Window(title="PebbleCove Test Target")
    win.set_default_size(200, 120)
    win.move(x, y)
    win.add(Gtk.Label(label="drop here"))
    win.drag_dest_set(Gtk.DestDefaults.ALL, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                      Gdk.DragAction.COPY | Gdk.DragAction.MOVE)

    def received(_widget, _ctx, _x, _y, data, _info, _time):
        with open(out, "a") as f:
            for uri in data.get_uris():
                f.write(uri + "\n")
    win.connect("drag-data-received", received)

    def pressed(_widget, event):
        with open(out, "a") as f:
            f.write(f"click {int(event.x_root)} {int(event.y_root)}\n")
        return False
    win.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
    win.connect("button-press-event", pressed)
    ready(win)
    win.show_all()


def main():
    role = sys.argv[1]
    if role == "source":
        values = [a for a in sys.argv[3:] if a != "--fullscreen"]
        source(sys.argv[2], values if sys.argv[2] == "files" else values[:1], "--fullscreen" in sys.argv)
    else:
        target(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
    Gtk.main()


if __name__ == "__main__":
    main()
