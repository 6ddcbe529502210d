#!/usr/bin/env python3
"""How the desktop sees the program, on a private display (run through
scripts/with-display):

  - the settings window's _NET_WM_ICON holds the application icon at 16,
    24, 32, 48, 64, 128 and 256 px, and its WM_CLASS is the desktop entry's
    StartupWMClass;
  - the tray's status-notifier item names a -symbolic icon (IconName) that
    its IconThemePath holds, and sends no pixmap of its own;
  - that icon, drawn as a panel host draws symbolic icons (in the panel's
    text colour), reads on a light and on a dark panel (screenshots).

    desktop_integration_e2e.py PROGRAM [SHOTS_DIR]
"""
import configparser
import os
import pathlib
import subprocess
import sys

import gi

gi.require_version("Gio", "2.0")
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GdkPixbuf, Gio, GLib, Gtk  # noqa: E402

from dock_e2e import Watcher  # noqa: E402
from harness import check, failures, stop_program, wait_for, window_ids  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parents[2]
TRAY_ICON = "com.pebblecove.desktop-tray-symbolic"
WINDOW_ICON_SIDES = [16, 24, 32, 48, 64, 128, 256]
# (background, text colour) of a light and a dark panel.
PANELS = {"light": ((0xf6, 0xf5, 0xf4), (0x2e, 0x34, 0x36)), "dark": ((0x24, 0x24, 0x24), (0xee, 0xee, 0xec))}


def settings_window():
    ids = window_ids("^PebbleCove$")
    return ids[0] if ids else None


def icon_sides(window):
    """The sides of the images in a window's _NET_WM_ICON (width, height,
    then width x height pixels, repeated), checked square."""
    out = subprocess.run(["xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"],
                         capture_output=True, text=True).stdout
    if "=" not in out:
        return []
    values = [int(v, 0) for v in out.split("=", 1)[1].replace(",", " ").split()]
    sides, i = [], 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        if w != h or w <= 0:
            return sides + [(w, h)]
        sides.append(w)
        i += 2 + w * h
    return sides


def wm_class(window):
    out = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True).stdout
    return [part.strip().strip('"') for part in out.split("=", 1)[1].split(",")] if "=" in out else []


def item_property(watcher, item, name):
    """A property of the status-notifier item, or None when it has none."""
    bus_name, path = item
    try:
        reply = watcher.bus.call_sync(bus_name, path, "org.freedesktop.DBus.Properties", "Get",
                                      GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)),
                                      GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
    except GLib.Error:
        return None
    return reply.unpack()[0]


def host_icon(name, theme_path, fg, side):
    """The icon as a panel host draws it: looked up in the icon theme (with
    the item's theme path added) and drawn symbolic in the panel's colour."""
    theme = Gtk.IconTheme()
    if theme_path:
        theme.append_search_path(theme_path)
    info = theme.lookup_icon(name, side, Gtk.IconLookupFlags.FORCE_SIZE)
    if info is None:
        return None
    rgba = Gdk.RGBA(fg[0] / 255, fg[1] / 255, fg[2] / 255, 1)
    pixbuf, _ = info.load_symbolic(rgba, None, None, None)
    return pixbuf


def panel_shot(name, pixbuf, bg, path, ready):
    """A small window painted in the panel colour with the icon at its
    centre; its screenshot's pixels once `ready` holds for them (or the
    last taken)."""
    window = Gtk.Window(title=f"panel {name}")
    window.set_default_size(160, 96)
    window.move(40, 40)
    css = Gtk.CssProvider()
    css.load_from_data(f"window {{ background-color: #{bg[0]:02x}{bg[1]:02x}{bg[2]:02x}; }}".encode())
    window.get_style_context().add_provider(css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    window.add(Gtk.Image.new_from_pixbuf(pixbuf))
    window.show_all()
    taken = {"pixels": None}

    def shoot():
        while Gtk.events_pending():
            Gtk.main_iteration_do(False)
        gdk_window = window.get_window()
        if gdk_window is None or not window.get_mapped():
            return False
        if subprocess.run(["import", "-window", str(gdk_window.get_xid()), str(path)]).returncode != 0:
            return False
        taken["pixels"] = GdkPixbuf.Pixbuf.new_from_file(str(path))
        return ready(taken["pixels"])

    wait_for(shoot, 15, 0.2)
    window.destroy()
    while Gtk.events_pending():
        Gtk.main_iteration_do(False)
    return taken["pixels"]


def pixels_near(pixbuf, rgb, within=40):
    data, n, stride = pixbuf.get_pixels(), pixbuf.get_n_channels(), pixbuf.get_rowstride()
    count = 0
    for y in range(pixbuf.get_height()):
        for x in range(pixbuf.get_width()):
            p = data[y * stride + x * n: y * stride + x * n + 3]
            count += all(abs(p[k] - rgb[k]) <= within for k in range(3))
    return count


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else pathlib.Path(os.environ["HOME"])
    shots.mkdir(parents=True, exist_ok=True)
    watcher = Watcher()
    proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        window = wait_for(settings_window, 30, 0.1)
        check(f"settings window shown ({window})", window is not None)
        if window:
            sides = wait_for(lambda: icon_sides(window) == WINDOW_ICON_SIDES and WINDOW_ICON_SIDES, 30, 0.2)
            check(f"_NET_WM_ICON holds the sides {WINDOW_ICON_SIDES} (got {icon_sides(window)})", bool(sides))
            entry = configparser.ConfigParser(interpolation=None)
            entry.optionxform = str
            entry.read(SOURCE / "data" / "com.pebblecove.desktop.desktop")
            startup_class = entry["Desktop Entry"].get("StartupWMClass")
            got = wm_class(window)
            check(f"WM_CLASS {got} is the desktop entry's StartupWMClass {startup_class!r}",
                  startup_class == "com.pebblecove.desktop" and got == [startup_class, startup_class])

        item = wait_for(lambda: watcher.items[0] if watcher.items else None, 30)
        check(f"the tray registered with the watcher {item}", item is not None)
        if not item:
            return 1
        name = wait_for(lambda: item_property(watcher, item, "IconName") == TRAY_ICON and TRAY_ICON, 10)
        check(f"IconName is {TRAY_ICON!r} (got {item_property(watcher, item, 'IconName')!r})", bool(name))
        theme_path = item_property(watcher, item, "IconThemePath") or ""
        check(f"IconThemePath {theme_path!r} holds the symbolic icon",
              (pathlib.Path(theme_path) / f"{TRAY_ICON}.svg").is_file())
        pixmap = item_property(watcher, item, "IconPixmap")
        check(f"no pixmap beside the icon name (IconPixmap {pixmap!r})", not pixmap)
        watcher.loop.quit()

        for panel, (bg, fg) in PANELS.items():
            icon = host_icon(TRAY_ICON, theme_path, fg, 64)
            check(f"the {panel} panel's host finds the icon", icon is not None)
            if icon is None:
                continue
            def legible(pixels):
                return pixels_near(pixels, fg) > 400 and pixels_near(pixels, bg, 8) > 160 * 96 // 2
            pixels = panel_shot(panel, icon, bg, shots / f"tray-{panel}-panel.png", legible)
            check(f"screenshot of the {panel} panel taken", pixels is not None)
            if pixels:
                drawn = pixels_near(pixels, fg)
                check(f"the glyph is drawn in the {panel} panel's text colour ({drawn} px)", drawn > 400)
                check(f"the rest is the {panel} panel's colour", pixels_near(pixels, bg, 8) > 160 * 96 // 2)
    finally:
        stop_program(proc)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
