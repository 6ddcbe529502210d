"""The real program driven through WebKitWebDriver, on the private display
that scripts/with-display gives (temporary HOME, D-Bus session).

    seed_store("stash.json", [...])          # stored files, before the start
    opener = RecordingHandler()              # what the program opens
    with Program(binary) as app:
        app.window("notifications")          # switch by window label
        app.run("return document.title")     # script in the current window
        app.invoke("get_preferences")        # a command from the page
        app.emit("dock-notify", {...})       # an event from the page
        app.listen("stash-changed")          # record events in this window
        app.events()                         # ... read and forget them
        app.payloads("stash-changed")        # ... or read one event's payloads
        read_store("stash.json")             # a stored file's record
        window_screenshot("PebbleCove Preview", "shot.png")
        opener.opened()                      # addresses handed to the desktop

Test builds of the program take "--automation", which lets the driver
attach to its windows; every web window is one of the session's handles.

Beside the driver: checks that print and collect their failures, polling
with a deadline, the stored files' envelope, the program's error output
after a failed run, and mouse and keys as a person's (Pointer).
"""
import ctypes
import json
import os
import pathlib
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request


BUNDLE = "com.pebblecove.desktop"
failures = []


def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def envelope(data):
    return json.dumps({"payload": {"data": data, "schemaVersion": 1}}, indent=2)


def print_stderr_if_failed(proc):
    err = proc.stderr.read() if proc.stderr else ""
    if failures and err:
        print("--- program stderr\n" + err[-4000:])


def stop_program(proc):
    """Asks the program to end (killing it after 10 s) and prints its error
    output when a check failed."""
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    print_stderr_if_failed(proc)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(pred, timeout, step=0.05):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = pred()
        if value:
            return value
        time.sleep(step)
    return pred()


class DriverError(Exception):
    pass


def request(base, method, path, body=None, timeout=60):
    """One W3C WebDriver call; raises DriverError with the driver's answer on an HTTP error."""
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method,
                                 headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return json.loads(r.read() or b"null")
    except urllib.error.HTTPError as e:
        raise DriverError(f"{method} {path}: {e.code} {e.read().decode(errors='replace')}") from None


class Program:
    def __init__(self, binary, args=(), env=None):
        self.binary = str(binary)
        self.args = list(args)
        self.env = env
        self.driver = None
        self.base = None
        self.session = None
        self.handles = {}
        self.current = None

    # -- life

    def __enter__(self):
        port = free_port()
        # The driver starts the program with its own environment.
        # The program's stderr reaches us through the driver's.
        self.driver_log = tempfile.TemporaryFile(mode="w+")
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=self.driver_log)
        self.base = f"http://127.0.0.1:{port}"
        if not wait_for(self._driver_up, 10):
            raise DriverError("WebKitWebDriver did not start")
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": self.binary, "args": ["--automation", *self.args]}}}}
        try:
            self.session = self._request("POST", "/session", caps)["value"]["sessionId"]
        except Exception:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, *exc):
        try:
            if self.session:
                self._request("DELETE", f"/session/{self.session}", timeout=10)
        except (DriverError, OSError):
            pass  # the program may already be gone
        finally:
            self.driver.terminate()
            self.driver.wait(timeout=10)
            # A next launch while this copy still winds down would only be
            # handed over to it: it gets 30 s to end, then it is killed.
            if not wait_for(lambda: not self._program_pids(), 30, 0.1):
                for pid in self._program_pids():
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except OSError:
                        pass
                wait_for(lambda: not self._program_pids(), 10, 0.1)
            if exc[0] is not None or failures:
                self.driver_log.seek(0)
                print("--- program stderr (last 6000 characters)\n" + self.driver_log.read()[-6000:], flush=True)
            self.driver_log.close()

    def _program_pids(self):
        """The copies of the program with this test's HOME that still run."""
        home = f"HOME={os.environ.get('HOME', '')}".encode() + b"\0"
        found = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmd = f.read().split(b"\0")[0]
                with open(f"/proc/{pid}/environ", "rb") as f:
                    env = f.read() + b"\0"
            except OSError:
                continue
            if os.path.basename(cmd) == os.path.basename(self.binary).encode() and b"\0" + home in b"\0" + env:
                found.append(int(pid))
        return found

    def _driver_up(self):
        try:
            urllib.request.urlopen(self.base + "/status", timeout=1)
            return True
        except OSError:
            return False

    def _request(self, method, path, body=None, timeout=60):
        return request(self.base, method, path, body, timeout)

    def _s(self, path):
        return f"/session/{self.session}{path}"

    # -- windows

    def labels(self):
        """Looks every handle up again; answers the labels found."""
        self.handles = {}
        for handle in self._request("GET", self._s("/window/handles"))["value"]:
            try:
                self._request("POST", self._s("/window"), {"handle": handle})
            except DriverError:
                continue  # a window closed since the handles were listed
            try:
                label = self._request("POST", self._s("/execute/sync"), {
                    "script": "const m = window.__PEBBLECOVE_METADATA__; return m ? m.currentWindow.label : null;",
                    "args": []})["value"]
            except DriverError:
                continue  # a window whose page has not started loading yet
            if label:
                self.handles[label] = handle
        self.current = None
        return sorted(self.handles)

    def window(self, label, timeout=20):
        """Makes the window with this label the one scripts run in."""
        if label not in self.handles:
            wait_for(lambda: label in self.labels(), timeout, 0.2)
        if label not in self.handles:
            raise DriverError(f"no window {label!r} (have {sorted(self.handles)})")
        if self.current != label:
            self._request("POST", self._s("/window"), {"handle": self.handles[label]})
            self.current = label
        return self

    def close(self, label, timeout=10):
        """Closes the window with this label from its own page (the call is
        not awaited: the page goes with it) and waits until it is gone."""
        self.window(label)
        handle = self.handles[label]
        # The close is posted after the script has answered: a window that
        # goes while its script's answer is on the way fails the request.
        self.run("setTimeout(() => window.webkit.messageHandlers.pebblecove.postMessage("
                 "JSON.stringify({cmd: 'plugin:window|close', args: {}})), 50); return true;")
        gone = wait_for(lambda: handle not in self._request("GET", self._s("/window/handles"))["value"], timeout, 0.1)
        self.handles.pop(label, None)
        self.current = None
        return bool(gone)

    def run(self, script, *args):
        return self._request("POST", self._s("/execute/sync"), {"script": script, "args": list(args)})["value"]

    def run_async(self, body, *args):
        """Runs an async function body; its awaited value, or {"error": text}."""
        script = ("const done = arguments[arguments.length - 1];"
                  "(async () => {" + body + "})().then(done, (e) => done({error: String(e && e.message || e)}));")
        return self._request("POST", self._s("/execute/async"), {"script": script, "args": list(args)})["value"]

    def wait_until(self, script, timeout=10, step=0.05, *args):
        """Polls a script in the current window until it answers a true value."""
        return wait_for(lambda: self.run(script, *args), timeout, step)

    # -- the page's bridge, called the way the page calls it

    def invoke(self, cmd, args=None):
        """{"ok": True, "value": ...} or {"error": text}, straight from the back end."""
        text = self.run_async(
            "return await window.webkit.messageHandlers.pebblecove.postMessage(JSON.stringify("
            "{cmd: arguments[0], args: arguments[1]}));", cmd, args or {})
        return json.loads(text) if isinstance(text, str) else text

    def emit(self, event, payload):
        return self.invoke("plugin:event|emit", {"event": event, "payload": payload})

    def listen(self, *events):
        """Records the named events as the current window receives them
        (beside the page's own handlers), from now on; a name already
        recorded is not registered again."""
        fresh = self.run("""
          if (!window.__e2eEvents) {
            window.__e2eEvents = [];
            window.__e2eNames = new Set();
            const receiver = window.__PEBBLECOVE_IPC__;
            const deliver = receiver.event;
            receiver.event = (name, payload) => {
              if (window.__e2eNames.has(name)) window.__e2eEvents.push({event: name, payload: JSON.parse(payload)});
              return deliver(name, payload);
            };
          }
          const fresh = arguments[0].filter((name) => !window.__e2eNames.has(name));
          for (const name of fresh) window.__e2eNames.add(name);
          return fresh;""", list(events))
        for event in fresh:
            answer = self.invoke("plugin:event|listen", {"event": event})
            if not answer.get("ok"):
                raise DriverError(f"listen {event}: {answer}")
        return self

    def events(self, clear=True):
        """[{"event", "payload"}] recorded in the current window, oldest
        first; forgets them unless `clear` is false."""
        return self.run("const e = window.__e2eEvents || []; if (arguments[0]) window.__e2eEvents = []; return e;",
                        clear)

    def payloads(self, event):
        """The payloads of `event` recorded so far, oldest first (kept)."""
        return [e["payload"] for e in self.events(clear=False) if e["event"] == event]

    def wait_events(self, count, timeout=10):
        """The recorded events once there are at least `count` (or at the deadline)."""
        self.wait_until("return (window.__e2eEvents || []).length >= arguments[0]", timeout, 0.05, count)
        return self.events()

    def first_render_ready(self, timeout=20):
        """Waits until the current window's view has committed its first render."""
        return self.wait_until(
            "return performance.getEntriesByName('pebblecove:first-render').length > 0", timeout)


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_X_ERRORS_IGNORED = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)
_x11 = None


def _xlib():
    global _x11
    if _x11 is None:
        x = ctypes.CDLL("libX11.so.6")
        vp, ul, i, p = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.POINTER
        for name, res, args in (
                ("XOpenDisplay", vp, [ctypes.c_char_p]), ("XCloseDisplay", i, [vp]),
                ("XDefaultRootWindow", ul, [vp]), ("XSetErrorHandler", vp, [vp]), ("XFree", i, [vp]),
                ("XInternAtom", ul, [vp, ctypes.c_char_p, i]),
                ("XQueryTree", i, [vp, ul, p(ul), p(ul), p(p(ul)), p(ctypes.c_uint)]),
                ("XGetWindowAttributes", i, [vp, ul, p(_XWindowAttributes)]),
                ("XFetchName", i, [vp, ul, p(ctypes.c_char_p)]),
                ("XGetWindowProperty", i, [vp, ul, ul, ctypes.c_long, ctypes.c_long, i, ul, p(ul), p(i), p(ul),
                                           p(ul), p(ctypes.c_void_p)])):
            getattr(x, name).restype = res
            getattr(x, name).argtypes = args
        # Windows come and go during a walk (drag icons, closing programs):
        # a request about one that went fails and the walk goes on.
        x.XSetErrorHandler(ctypes.cast(_X_ERRORS_IGNORED, ctypes.c_void_p))
        _x11 = x
    return _x11


def window_ids(name, visible=True):
    """Ids (as text) of the X windows whose title matches the regular
    expression `name`, case aside, in the order a walk of the window tree
    meets them; with `visible` only those that show (mapped, and their
    parents too). Its own walk rather than xdotool's, which gives up and
    prints nothing when a window goes while it walks."""
    x = _xlib()
    d = x.XOpenDisplay(None)
    if not d:
        raise RuntimeError("no X display")
    try:
        net_wm_name = x.XInternAtom(d, b"_NET_WM_NAME", 0)
        utf8 = x.XInternAtom(d, b"UTF8_STRING", 0)
        pattern = re.compile(name, re.IGNORECASE)

        def title(w):
            kind, fmt, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
            data = ctypes.c_void_p()
            if x.XGetWindowProperty(d, w, net_wm_name, 0, 4096, 0, utf8, ctypes.byref(kind), ctypes.byref(fmt),
                                    ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) == 0 and data:
                try:
                    if kind.value == utf8 and fmt.value == 8:
                        return ctypes.string_at(data, count.value).decode("utf-8", "replace")
                finally:
                    x.XFree(data)
            text = ctypes.c_char_p()
            if x.XFetchName(d, w, ctypes.byref(text)) and text.value is not None:
                value = text.value.decode("latin-1")
                x.XFree(ctypes.cast(text, ctypes.c_void_p))
                return value
            return None

        found = []

        def walk(w):
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            if not x.XQueryTree(d, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                                ctypes.byref(count)):
                return
            kids = [children[k] for k in range(count.value)]
            if children:
                x.XFree(ctypes.cast(children, ctypes.c_void_p))
            if visible:
                attrs = _XWindowAttributes()
                # Unmapped, or gone: neither it nor its children show.
                kids = [k for k in kids if x.XGetWindowAttributes(d, k, ctypes.byref(attrs)) and attrs.map_state == 2]
            # A level's matches before the next level's, as xdotool lists them.
            for child in kids:
                t = title(child)
                if t is not None and pattern.search(t):
                    found.append(str(child))
            for child in kids:
                walk(child)

        walk(x.XDefaultRootWindow(d))
        return found
    finally:
        x.XCloseDisplay(d)


def activate_window(name):
    """Focuses the first visible window whose title matches, if one shows."""
    ids = window_ids(name)
    if ids:
        subprocess.run(["xdotool", "windowactivate", "--sync", ids[0]], check=False)


def x_window(name):
    """Geometry of the first visible X window whose title matches, or None."""
    for _ in range(50):
        ids = window_ids(name)
        if not ids:
            return None
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[0]],
                             capture_output=True, text=True).stdout
        g = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if all(k in g for k in ("X", "Y", "WIDTH", "HEIGHT")):
            return {k: int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")}
        # The window went between the search and the question: search again.
    return None


class Pointer:
    """Mouse and keys through xdotool (XTEST), as a person's devices: global
    input observers see them. Each move is a warp to one pixel short and a
    relative step of one pixel, since a warp alone is reported by no device."""

    def _xdo(self, *args):
        subprocess.run(["xdotool", *map(str, args)], check=True)

    def move(self, x, y):
        self._xdo("mousemove", x - 1, y, "mousemove_relative", "--", 1, 0)

    def glide(self, frm, to, steps=10, pause=0.02):
        """From `frm` to `to` in even steps."""
        (x0, y0), (x1, y1) = frm, to
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(pause)

    def down(self, button=1):
        self._xdo("mousedown", button)

    def up(self, button=1):
        self._xdo("mouseup", button)

    def key_down(self, keys):
        self._xdo("keydown", keys)

    def key_up(self, keys):
        self._xdo("keyup", keys)

    def key(self, keys):
        self._xdo("key", keys)


def drag_and_drop(ptr, start, to):
    """Presses at `start`, drags what is there to `to` and lets go."""
    ptr.move(*start)
    ptr.down()
    ptr.glide(start, (start[0] + 30, start[1]), steps=5)
    ptr.glide((start[0] + 30, start[1]), to, steps=20)
    time.sleep(0.3)
    ptr.up()


FOCUSED = """
const e = document.activeElement;
if (!e || e === document.body) return null;
const cs = getComputedStyle(e);
const ring = (cs.boxShadow !== 'none') || (cs.outlineStyle !== 'none' && parseFloat(cs.outlineWidth) > 0);
return {name: e.getAttribute('aria-label') || e.textContent.trim().slice(0, 40) || e.type,
        tag: e.tagName, type: e.type || null, ring, visible: e.matches(':focus-visible'),
        within: !arguments[0] || !!e.closest(arguments[0])};"""


def tab_walk(window, expected, within=None, press=None):
    """Presses Tab until the focus is on the first of `expected` (control
    names as FOCUSED gives them; inside the element `within` selects, when
    given), then once for each further one; what FOCUSED saw at each stop.
    Tab goes on from wherever the focus was, so the walk finds its start."""
    key = press or (lambda: (subprocess.run(["xdotool", "key", "--clearmodifiers", "Tab"], check=True),
                             time.sleep(0.12)))
    # A key reaches a slow page late: each press waits for its focus change
    # (a focus that stays put, as on a lone control, gives up after 2 s).
    window.run("if (!window.__focusSeq) { window.__focusSeq = 1;"
               " document.addEventListener('focusin', () => { window.__focusSeq += 1; }, true); }")

    def press():
        before = window.run("return window.__focusSeq")
        key()
        wait_for(lambda: window.run("return window.__focusSeq") != before, 2)

    first = None
    for _ in range(len(expected) + 40):
        press()
        first = window.run(FOCUSED, within)
        if first and first["within"] and first["name"] == expected[0]:
            break
    seen = [first]
    for _ in expected[1:]:
        press()
        seen.append(window.run(FOCUSED, within))
    return seen


def click(x, y):
    """A primary click at the screen's point (x, y)."""
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    time.sleep(0.3)


def settings_tab(window, name):
    """Opens a tab of the settings page; true once its content alone shows."""
    if name == "account":
        window.run("document.querySelector('button[aria-label=Account]').click()")
    else:
        window.run("document.querySelector(arguments[0])?.click()", f'[data-segment="{name}"]')
    # The previous tab's content leaves before the new one enters.
    return wait_for(lambda: window.run("const t = document.querySelectorAll('[data-tab]');"
                                       "return t.length === 1 && t[0].dataset.tab") == name, 5)


def scroll_tab(window, y):
    """Scrolls the settings page's tab content to `y`."""
    window.run("document.querySelector('[data-tab-content]').scrollTop = arguments[0]", y)
    time.sleep(0.3)


def screenshot(path, crop=None):
    """The whole screen, or the box (x, y, w, h) of it, as a PNG."""
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-window", "root", str(path)], check=True)
    if crop:
        x, y, w, h = crop
        subprocess.run(["convert", str(path), "-crop", f"{w}x{h}+{x}+{y}", "+repage", str(path)], check=True)
    return path


def window_screenshot(title, path):
    """One window, found by its exact title, as a PNG; None when it is not shown."""
    at = wait_for(lambda: x_window(f"^{title}$"), 5)
    if not at:
        return None
    return screenshot(path, (at["X"], at["Y"], at["WIDTH"], at["HEIGHT"]))


def data_dir():
    return pathlib.Path(os.environ["XDG_DATA_HOME"]) / "com.pebblecove.desktop"


def seed_store(name, data):
    """Writes a store file ("stash.json", "preferences.json",
    "notifications.json") the program reads when it starts."""
    path = data_dir() / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(envelope(data))
    return path


def read_store(name):
    """The record of a store file as the program saved it, or None."""
    path = data_dir() / name
    if not path.exists():
        return None
    return json.loads(path.read_text())["payload"]["data"]


class RecordingHandler:
    """The desktop's default application, for the temporary HOME, for every
    type the program may open: a program that writes each address or path it
    is given to a file, one a line. Install before the program starts."""

    TYPES = ("x-scheme-handler/https", "x-scheme-handler/http", "inode/directory", "text/plain",
             "application/pdf", "application/octet-stream", "image/png")

    def __init__(self, types=TYPES):
        home = pathlib.Path(os.environ["HOME"])
        self.log = home / "opened.txt"
        tool = home / "bin" / "pebblecove-e2e-open"
        tool.parent.mkdir(parents=True, exist_ok=True)
        tool.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.log}'\n")
        tool.chmod(0o755)
        apps = pathlib.Path(os.environ["XDG_DATA_HOME"]) / "applications"
        apps.mkdir(parents=True, exist_ok=True)
        (apps / "pebblecove-e2e-open.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Recorder\n"
            f"Exec={tool} %u\nMimeType={';'.join(types)};\nNoDisplay=true\n")
        config = pathlib.Path(os.environ["XDG_CONFIG_HOME"])
        config.mkdir(parents=True, exist_ok=True)
        (config / "mimeapps.list").write_text(
            "[Default Applications]\n" + "".join(f"{t}=pebblecove-e2e-open.desktop\n" for t in types))

    def opened(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def wait(self, count, timeout=10):
        """The addresses once there are at least `count` (or at the deadline)."""
        wait_for(lambda: len(self.opened()) >= count, timeout)
        return self.opened()


# The preferences as the program starts with them, for pages to send back
# edited (while the back end cannot be asked for them).
DEFAULT_PREFERENCES = {
    "activation": {"enabledTriggers": ["clutchKey"], "clutchKey": "ShiftLeft", "dwellEdge": "bottom",
                   "dwellThresholdMs": 400, "dragDistanceThreshold": 5.0, "edgeMarginPx": 120.0,
                   "suppressInFullscreen": True},
    "compression": {"quality": 80, "maxDimension": 1920},
    "conversion": {"defaultImage": {"type": "image", "format": "webp", "quality": 85, "maxDimension": None},
                   "defaultDocument": {"type": "document", "format": "markdown"}, "quickPresets": []},
    "dropZone": {"positionMode": "edge", "edgeSide": "bottom", "edgeAlignment": "center", "edgeDistancePx": 12.0,
                 "dragInMode": "move", "hideBehavior": "autoHide", "toggleHotkey": "ControlLeft+ShiftLeft+KeyS",
                 "tooltipDelayMs": 300, "quicklookModifier": "option", "multiSelectModifier": "shift"},
    "general": {"theme": "system", "customAccent": None, "customTint": None, "customTintStrength": 0.18,
                "backgroundOpacity": 0.94, "reducedMotion": False, "launchOnStartup": False,
                "stashSlotLimit": 20, "stashTtlHours": 24},
    "updates": {"enabled": True, "channel": "stable", "skippedVersions": []},
    "contextMenu": {"actions": ["open", "convert", "extract", "moveLeft", "moveRight", "duplicate", "release",
                                "deleteFile"], "showMore": True},
}


def set_general(app, **changes):
    """Changes keys of the "general" preferences from the current window, as the
    settings page does: the whole object through update_preferences. Without
    that command the change is broadcast as "preferences-changed" directly.
    Answers "command" or "event", whichever carried it."""
    loaded = app.invoke("get_preferences")
    prefs = loaded["value"] if loaded.get("ok") else json.loads(json.dumps(DEFAULT_PREFERENCES))
    prefs["general"].update(changes)
    answer = app.invoke("update_preferences", {"prefs": prefs})
    if answer.get("ok"):
        return "command"
    if "not found" not in answer.get("error", ""):
        raise DriverError(f"update_preferences: {answer}")
    app.emit("preferences-changed", prefs)
    return "event"


def paint_desktop(rgb=0xFFFFFF):
    """Gives the screen a one-colour desktop background that a compositing
    manager shows too: a root pixmap named by _XROOTPMAP_ID, kept after this
    connection closes."""
    x = ctypes.CDLL("libX11.so.6")
    vp, ul = ctypes.c_void_p, ctypes.c_ulong
    x.XOpenDisplay.restype = vp
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for name, res, args in (
            ("XDefaultScreen", ctypes.c_int, [vp]), ("XRootWindow", ul, [vp, ctypes.c_int]),
            ("XDisplayWidth", ctypes.c_int, [vp, ctypes.c_int]), ("XDisplayHeight", ctypes.c_int, [vp, ctypes.c_int]),
            ("XDefaultDepth", ctypes.c_int, [vp, ctypes.c_int]),
            ("XCreatePixmap", ul, [vp, ul, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]),
            ("XCreateGC", vp, [vp, ul, ul, vp]), ("XSetForeground", ctypes.c_int, [vp, vp, ul]),
            ("XFillRectangle", ctypes.c_int, [vp, ul, vp, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint]),
            ("XSetWindowBackgroundPixmap", ctypes.c_int, [vp, ul, ul]),
            ("XClearArea", ctypes.c_int, [vp, ul, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_int]),
            ("XInternAtom", ul, [vp, ctypes.c_char_p, ctypes.c_int]),
            ("XChangeProperty", ctypes.c_int, [vp, ul, ul, ul, ctypes.c_int, ctypes.c_int, vp, ctypes.c_int]),
            ("XSetCloseDownMode", ctypes.c_int, [vp, ctypes.c_int]), ("XFreeGC", ctypes.c_int, [vp, vp]),
            ("XCloseDisplay", ctypes.c_int, [vp])):
        getattr(x, name).restype = res
        getattr(x, name).argtypes = args
    d = x.XOpenDisplay(None)
    s = x.XDefaultScreen(d)
    root = x.XRootWindow(d, s)
    w, h = x.XDisplayWidth(d, s), x.XDisplayHeight(d, s)
    pixmap = x.XCreatePixmap(d, root, w, h, x.XDefaultDepth(d, s))
    gc = x.XCreateGC(d, pixmap, 0, None)
    x.XSetForeground(d, gc, rgb)
    x.XFillRectangle(d, pixmap, gc, 0, 0, w, h)
    x.XFreeGC(d, gc)
    x.XSetWindowBackgroundPixmap(d, root, pixmap)
    value = ctypes.c_ulong(pixmap)
    for prop in (b"_XROOTPMAP_ID", b"ESETROOT_PMAP_ID"):
        x.XChangeProperty(d, root, x.XInternAtom(d, prop, 0), 20, 32, 0, ctypes.byref(value), 1)  # XA_PIXMAP
    # Cleared with an expose: a compositing manager repaints the root at once.
    x.XClearArea(d, root, 0, 0, 0, 0, 1)
    x.XSetCloseDownMode(d, 1)  # RetainPermanent: the pixmap outlives us
    x.XCloseDisplay(d)
