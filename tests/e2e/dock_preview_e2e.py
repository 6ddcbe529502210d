#!/usr/bin/env python3
"""The dock's quick-look preview, end to end, on a private display (run
through scripts/with-display): a stash of a one-page PDF filled with one
colour, a 6000 x 4000 JPEG of another and a text file, each with a grey
stored thumbnail (the text with its text); the dock shown through the
tray's menu; Alt held (XTEST, as a keyboard) while the pointer moves over
each tile. The first screenshot may show the fallback; within a few seconds
the tooltip above the bar holds the PDF's page (rendered off the painting
thread), the JPEG decoded at 512 px and the text file's first lines (no
icon of its type). Let go,
the tooltip is plain again; pressed while the pointer rests on a tile, the
preview comes without a pointer move.

    dock_preview_e2e.py PROGRAM [SHOTS_DIR]
"""
import base64
import pathlib
import subprocess
import sys
import tempfile
import time

from dock_e2e import Watcher, png, staged_item
from dock_input_e2e import AWAY, dock_geometry, tile_centre
from harness import Pointer, check, data_dir, envelope, failures, screenshot, stop_program, wait_for

PAGE = (214, 32, 168)    # the PDF's page
PHOTO = (24, 196, 64)    # the JPEG
THUMB = (128, 128, 128)  # every stored thumbnail
TOOLTIP_H = 168          # a tooltip in preview mode
BAR_H = 80


def one_page_pdf(rgb):
    """A letter-size page filled with one colour."""
    content = ("%.3f %.3f %.3f rg 0 0 612 792 re f" % tuple(c / 255 for c in rgb)).encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 4 0 R >>",
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]
    out, offsets = b"%PDF-1.4\n", []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (i, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def big_jpeg(rgb, width=6000, height=4000):
    with tempfile.TemporaryDirectory() as tmp:
        path = pathlib.Path(tmp) / "photo.jpg"
        subprocess.run(["convert", "-size", f"{width}x{height}", "xc:rgb(%d,%d,%d)" % rgb, "-quality", "92",
                        str(path)], check=True)
        return path.read_bytes()


TEXT = "".join(f"Line {n}: the quick brown fox jumps over the lazy dog\n" for n in range(1, 13))


def seed():
    data = data_dir()
    data.mkdir(parents=True, exist_ok=True)
    thumb = "data:image/png;base64," + base64.b64encode(png(48, 64, THUMB)).decode()
    items = [staged_item(data, "page.pdf", one_page_pdf(PAGE), preview=thumb),
             staged_item(data, "photo.jpg", big_jpeg(PHOTO), preview=thumb),
             staged_item(data, "notes.txt", TEXT.encode(), preview=TEXT)]
    (data / "stash.json").write_text(envelope(items))
    return [i["name"] for i in items]


def settled_geometry(timeout=15, min_width=0):
    """The dock's geometry once two reads 0.3 s apart agree (slid in, the
    pointer away) and it is at least min_width wide (a frame held up on a
    loaded machine can look settled mid-slide)."""
    def stable():
        first = dock_geometry()
        time.sleep(0.3)
        return first if first and first["W"] >= min_width and first == dock_geometry() else None
    return wait_for(stable, timeout)


def still_picture(g, timeout=15):
    """Whether the dock's picture stops changing (two reads 0.3 s apart
    agree) within the timeout: its tiles have grown in."""
    box = (g["X"], g["Y"], g["W"], g["H"])
    def still():
        first = pixels(box)
        time.sleep(0.3)
        return first == pixels(box)
    return bool(wait_for(still, timeout))


def pixels(box, shot=None):
    """The RGB bytes of the box (x, y, w, h) of a screenshot, or of the
    screen as it is now."""
    x, y, w, h = box
    source = ["convert", str(shot)] if shot else ["import", "-window", "root"]
    return subprocess.run([*source, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                          capture_output=True, check=True).stdout


def count(raw, rgb, tolerance=14):
    n = 0
    for i in range(0, len(raw) - 2, 3):
        if all(abs(raw[i + c] - rgb[c]) <= tolerance for c in range(3)):
            n += 1
    return n


def preview_box(g):
    """Screen box of the rows a preview-mode tooltip's picture takes, across
    the dock: from 12 below the tooltip's top, 102 high (the tooltip ends 8
    above the bar, which ends 28 above the window's bottom)."""
    bar_top = g["Y"] + g["H"] - 28 - BAR_H
    return g["X"], bar_top - 8 - TOOLTIP_H + 12, g["W"], 102


def tooltip_fill(g):
    """The tooltip's fill: its bottom margin, under the name and metadata."""
    bar_top = g["Y"] + g["H"] - 28 - BAR_H
    return tuple(pixels((g["X"] + g["W"] // 2, bar_top - 11, 1, 1)))


def text_lines(g):
    """Whether the preview area holds lines of text from its left edge (not
    a picture or an icon centred in it): the columns with ink, between the
    area's frame, start within a few pixels of its left and span most of it."""
    bar_top = g["Y"] + g["H"] - 28 - BAR_H
    fill = tooltip_fill(g)
    row = pixels((g["X"], bar_top - 11, g["W"], 1))
    near = lambda raw, i, rgb, tol: all(abs(raw[3 * i + c] - rgb[c]) <= tol for c in range(3))
    xs = [i for i in range(g["W"]) if near(row, i, fill, 3)]
    if not xs:
        return False
    ax, aw = min(xs) + 12, max(xs) - min(xs) + 1 - 24
    _, top, _, _ = preview_box(g)
    w, h = aw - 4, 60
    raw = pixels((g["X"] + ax + 2, top + 4, w, h))
    ink = sorted({i % w for i in range(w * h) if not near(raw, i, fill, 40)})
    return bool(ink) and ink[0] <= 12 and ink[-1] - ink[0] >= aw // 2


def preview_shown(name, path=None):
    """When the screen shows the preview of `name` in the tooltip above the
    bar, the time it was seen (a screenshot is then saved to path); else
    False."""
    g = dock_geometry()
    if not g or g["H"] < TOOLTIP_H + BAR_H + 28 + 8:
        return False
    raw = pixels(preview_box(g))
    if name.endswith(".pdf"):
        shown = count(raw, PAGE) >= 2000
    elif name.endswith(".jpg"):
        shown = count(raw, PHOTO) >= 4000
    else:
        # The text's preview: a tall tooltip (its fill beside the picture)
        # holding a picture or lines that are not the fill.
        inside = count(raw, tooltip_fill(g), 3)
        shown = inside >= 2000 and len(raw) // 3 - inside >= 2000 and text_lines(g)
    seen = time.time()
    if shown and path:
        screenshot(path)
    return shown and seen


def main():
    program = sys.argv[1]
    shots = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else pathlib.Path(tempfile.mkdtemp())
    names = seed()
    ptr = Pointer()
    watcher = Watcher()
    proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    alt = False
    try:
        if not watcher.show_dock():
            return 1
        # Tiles are where they are once the dock has slid in: a pointer sent
        # by the first mapped geometry lands between them and hovers none.
        g = settled_geometry(min_width=296)
        check(f"the dock settled with three tiles: {g or dock_geometry()}", g is not None)
        if not g:
            return 1
        # The panel takes its size at once; its tiles grow in inside it.
        check("the dock's tiles grew in", still_picture(g))

        ptr.key_down("alt")
        alt = True
        at = AWAY
        for k, name in enumerate(names):
            to = tile_centre(g, k, len(names))
            ptr.glide(at, to, steps=10)
            at = to
            moved = time.time()
            first = screenshot(shots / f"dock-preview-{k}-first.png")

            got = wait_for(lambda: preview_shown(name, shots / f"dock-preview-{k}.png"), 20, 0.2)
            took = (got or time.time()) - moved
            raw = pixels(preview_box(dock_geometry() or g), first)
            print(f"     {name}: first screenshot {count(raw, THUMB)} thumbnail-grey pixels; "
                  f"preview seen after {took:.1f} s", flush=True)
            what = {"page.pdf": "the PDF's page", "photo.jpg": "the JPEG's picture",
                    "notes.txt": "the text's lines"}[name]
            check(f"Alt held over {name}: {what} fills the tooltip", bool(got))

        # Alt let go over the text: its tooltip is plain again. Resting on the
        # JPEG with its plain tooltip, Alt pressed without a pointer move.
        ptr.key_up("alt")
        alt = False
        gone = wait_for(lambda: not preview_shown(names[2]), 10, 0.2)
        screenshot(shots / "dock-preview-released.png")
        check("Alt released: the text's tooltip leaves preview mode", gone)
        to = tile_centre(g, 1, len(names))
        ptr.glide(at, to, steps=10)
        time.sleep(0.6)  # the plain tooltip is due after 300 ms
        settled_geometry()  # and nothing moves any more: no frame is on its way
        screenshot(shots / "dock-preview-resting.png")
        plain = not preview_shown(names[1])
        check("resting on the JPEG without Alt: no preview", plain)
        ptr.key_down("alt")
        alt = True
        got = wait_for(lambda: preview_shown(names[1], shots / "dock-preview-pressed.png"), 20, 0.2)
        check("Alt pressed while resting on the JPEG: its picture fills the tooltip", bool(got))
    finally:
        if alt:
            ptr.key_up("alt")
        stop_program(proc)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
