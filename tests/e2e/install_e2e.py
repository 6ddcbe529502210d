#!/usr/bin/env python3
"""A package's install, as a packager runs it (under scripts/with-display):

  - `cmake --install BUILD --prefix /usr` with DESTDIR puts the program, the
    desktop entry, the icons of the hicolor theme and the AppStream metadata
    under DESTDIR/usr;
  - desktop-file-validate and appstreamcli validate --no-net pass on them;
  - the installed program starts, shows its settings window, and its tray
    names the symbolic icon from the installed theme (no theme path of its
    own).

    install_e2e.py CMAKE BUILD_DIR [SHOTS_DIR]
"""
import os
import pathlib
import subprocess
import sys
import tempfile

from dock_e2e import Watcher  # noqa: E402
from desktop_integration_e2e import TRAY_ICON, item_property, settings_window  # noqa: E402
from harness import check, failures, stop_program, wait_for  # noqa: E402

ID = "com.pebblecove.desktop"
FILES = ["bin/pebblecove", f"share/applications/{ID}.desktop", f"share/metainfo/{ID}.metainfo.xml",
         f"share/icons/hicolor/scalable/apps/{ID}.svg", f"share/icons/hicolor/scalable/apps/{TRAY_ICON}.svg"] + \
        [f"share/icons/hicolor/{n}x{n}/apps/{ID}.png" for n in (16, 24, 32, 48, 64, 128, 256, 512)]


def png_side(path):
    data = path.read_bytes()[:24]
    return (int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")) if data[:8] == b"\x89PNG\r\n\x1a\n" else None


def main():
    cmake, build = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as dest:
        usr = pathlib.Path(dest) / "usr"
        done = subprocess.run([cmake, "--install", build, "--prefix", "/usr"], env={**os.environ, "DESTDIR": dest},
                              capture_output=True, text=True)
        check(f"cmake --install into DESTDIR exits 0 ({done.stderr[-400:]})", done.returncode == 0)
        for f in FILES:
            check(f"installed: {f}", (usr / f).is_file())
        check("the program is executable", os.access(usr / "bin/pebblecove", os.X_OK))
        for n in (16, 256, 512):
            icon = usr / f"share/icons/hicolor/{n}x{n}/apps/{ID}.png"
            check(f"the {n} px icon is {n} x {n}", icon.is_file() and png_side(icon) == (n, n))

        desktop = subprocess.run(["desktop-file-validate", str(usr / f"share/applications/{ID}.desktop")],
                                 capture_output=True, text=True)
        check(f"desktop-file-validate passes ({desktop.stdout}{desktop.stderr})",
              desktop.returncode == 0 and not desktop.stdout.strip())
        meta = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic",
                               str(usr / f"share/metainfo/{ID}.metainfo.xml")], capture_output=True, text=True)
        check(f"appstreamcli validate --no-net passes ({meta.stdout.strip()})", meta.returncode == 0)

        # The installed copy, with the installed data where the desktop
        # looks for icons.
        watcher = Watcher()
        env = {**os.environ, "XDG_DATA_DIRS": f"{usr / 'share'}:/usr/local/share:/usr/share"}
        proc = subprocess.Popen([str(usr / "bin/pebblecove")], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        try:
            window = wait_for(settings_window, 30, 0.1)
            check(f"the installed program shows its settings window ({window})", window is not None)
            if window and len(sys.argv) > 3:
                shots = pathlib.Path(sys.argv[3])
                shots.mkdir(parents=True, exist_ok=True)
                subprocess.run(["import", "-window", "root", str(shots / "installed-settings.png")], check=False)
            item = wait_for(lambda: watcher.items[0] if watcher.items else None, 30)
            check(f"its tray registered {item}", item is not None)
            if item:
                named = wait_for(lambda: item_property(watcher, item, "IconName") == TRAY_ICON, 10)
                check("the tray names the installed symbolic icon", bool(named))
                path = item_property(watcher, item, "IconThemePath")
                check(f"and adds no theme path of its own ({path!r})", not path)
        finally:
            stop_program(proc)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
