#!/usr/bin/env python3
"""The dock, end to end, on a private display (run through
scripts/with-display): a seeded stash of five items; "Show Dock" clicked
through the tray's status-notifier menu over D-Bus, as a panel does; once
settled the dock panel is 420 x 178 at (430, 610) on the 1280 x 800 screen
and shows the five tiles (screenshot); "Hide Dock" unmaps it.

    dock_e2e.py PROGRAM [SCREENSHOT.png]
"""
import base64
import ctypes
import os
import pathlib
import struct
import subprocess
import sys
import threading
import time
import uuid
import zlib

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from harness import BUNDLE, check, envelope, failures, stop_program, wait_for, window_ids  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


class Watcher:
    """A status-notifier watcher and host: the indicator exports itself to it."""

    def __init__(self):
        self.items = []  # (bus name, object path)
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        self.bus.register_object("/StatusNotifierWatcher", node.interfaces[0], self._call, self._get, None)
        self.loop = GLib.MainLoop()
        Gio.bus_own_name_on_connection(self.bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                                       None, None)
        threading.Thread(target=self.loop.run, daemon=True).start()

    def _call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            if service.startswith("/"):
                self.items.append((sender, service))
            else:
                self.items.append((service, "/StatusNotifierItem"))
        invocation.return_value(None)

    def _get(self, conn, sender, path, iface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [f"{n}{p}" for n, p in self.items])
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if prop == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def tray_menu(self, timeout=30):
        """The tray's menu once the indicator has registered (checked), or None."""
        item = wait_for(lambda: self.items[0] if self.items else None, timeout)
        check(f"the tray registered with the watcher {item}", item is not None)
        return self.menu_of(item) if item else None

    def show_dock(self):
        """Clicks "Show Dock" once the tray and the dock's window are there
        (checked); the tray's menu, or None."""
        menu = self.tray_menu()
        if menu:
            wait_for(dock_window, 10)
            check("Show Dock clicked", wait_for(lambda: self.click(menu, "Show Dock"), 10))
        return menu

    def menu_of(self, item):
        name, path = item
        reply = self.bus.call_sync(name, path, "org.freedesktop.DBus.Properties", "Get",
                                   GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                                   GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
        return name, reply.unpack()[0]

    def click(self, menu, label):
        name, path = menu
        layout = self.bus.call_sync(name, path, "com.canonical.dbusmenu", "GetLayout",
                                    GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000,
                                    None).unpack()[1]
        wanted = None
        for child in layout[2]:
            cid, props, _ = child
            if props.get("label", "").replace("_", "") == label:
                wanted = cid
        if wanted is None:
            return False
        self.bus.call_sync(name, path, "com.canonical.dbusmenu", "Event",
                           GLib.Variant("(isvu)", (wanted, "clicked", GLib.Variant("s", ""), 0)), None,
                           Gio.DBusCallFlags.NONE, 5000, None)
        return True


def png(width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def staged_item(data, name, body=b"x" * 2048, kind="file", preview=None):
    """A stash record of `name` staged just now in the store folder `data`,
    its staged file holding `body` (a folder when kind is "folder")."""
    item_id = str(uuid.uuid4())
    staged = data / "pebblecove" / item_id / name
    if kind == "folder":
        staged.mkdir(parents=True)
    else:
        staged.parent.mkdir(parents=True)
        staged.write_bytes(body)
    return {"id": item_id, "kind": kind, "name": name, "sizeBytes": len(body), "path": None,
            "stagedPath": str(staged), "preview": preview, "mimeType": None, "selected": False,
            "stagedAt": int(time.time()), "missing": False}


def seed(data):
    """Five items staged just now: an image with its thumbnail, a PDF, an
    application folder, a ZIP archive and a source file."""
    preview = "data:image/png;base64," + base64.b64encode(png(64, 48, (236, 120, 60))).decode()
    items = [staged_item(data, name, kind=kind, preview=prev)
             for name, kind, prev in [("sunset.png", "image", preview), ("report.pdf", "file", None),
                                      ("Tools.app", "folder", None), ("photos.zip", "file", None),
                                      ("main.cpp", "file", None)]]
    (data / "stash.json").write_text(envelope(items))


def dock_window():
    ids = window_ids("^PebbleCove Dock$", visible=False)
    return ids[0] if ids else None


def geometry(win):
    out = subprocess.run(["xwininfo", "-id", win], capture_output=True, text=True).stdout
    g = {}
    for line in out.splitlines():
        line = line.strip()
        for key, name in [("Absolute upper-left X:", "X"), ("Absolute upper-left Y:", "Y"), ("Width:", "W"),
                          ("Height:", "H"), ("Map State:", "map")]:
            if line.startswith(key):
                g[name] = line.split(":", 1)[1].strip()
    return g


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


SHAPE_BOUNDING, SHAPE_INPUT = 0, 2


def shape_covers(win, points, kind=SHAPE_BOUNDING):
    """Whether each point (window coordinates) lies in the window's bounding
    (or input) shape, read with XShapeGetRectangles."""
    x11 = ctypes.CDLL("libX11.so.6")
    xext = ctypes.CDLL("libXext.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    xext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    dpy = x11.XOpenDisplay(None)
    count, ordering = ctypes.c_int(0), ctypes.c_int(0)
    rects = xext.XShapeGetRectangles(dpy, int(win), kind, ctypes.byref(count), ctypes.byref(ordering))
    boxes = [(rects[i].x, rects[i].y, rects[i].width, rects[i].height) for i in range(count.value)]
    x11.XCloseDisplay(ctypes.c_void_p(dpy))
    return [any(x <= px < x + w and y <= py < y + h for x, y, w, h in boxes) for px, py in points]


def main():
    program = sys.argv[1]
    shot = sys.argv[2] if len(sys.argv) > 2 else None
    data = pathlib.Path(os.environ["XDG_DATA_HOME"]) / BUNDLE
    data.mkdir(parents=True, exist_ok=True)
    seed(data)
    watcher = Watcher()
    proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        menu = watcher.tray_menu()
        if not menu:
            return 1
        win = wait_for(dock_window, 10)
        check("the dock window exists, hidden", win is not None and geometry(win).get("map") != "IsViewable")
        check("Show Dock clicked", wait_for(lambda: watcher.click(menu, "Show Dock"), 10))
        want = {"X": "430", "Y": "610", "W": "420", "H": "178", "map": "IsViewable"}
        got = wait_for(lambda: (lambda g: g if g == want else None)(geometry(dock_window())), 5)
        check(f"settled dock is 420 x 178 at (430, 610): {geometry(dock_window())}", got == want)
        # No compositor here: the shape keeps the transparent margin and the
        # bar's rounded corners out, the bar's middle in.
        # The panel takes its settled size at once; the shape follows the
        # frames drawn into it.
        points = [(28, 70), (5, 5), (210, 110)]
        wait_for(lambda: (lambda c, m, b: not c and not m and b)(*shape_covers(dock_window(), points)), 5)
        corner, margin, middle = shape_covers(dock_window(), points)
        check(f"the shape leaves corner and margin out, the bar in ({corner}, {margin}, {middle})",
              not corner and not margin and middle)
        if shot:
            time.sleep(0.5)
            subprocess.run(["import", "-window", "root", shot], check=True)
        check("Hide Dock clicked", watcher.click(menu, "Hide Dock"))
        gone = wait_for(lambda: geometry(dock_window()).get("map") == "IsUnMapped", 5)
        check("Hide Dock unmaps the dock", bool(gone))
    finally:
        stop_program(proc)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
