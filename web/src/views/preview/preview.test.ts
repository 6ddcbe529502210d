import { describe, expect, it } from "vitest";
import { fakeBackend, settle } from "../../testing/fakeBackend";
import { stashItem } from "../../testing/stashItem";
import type { StashItem } from "../../types";
import {
  NOT_IN_STASH,
  choosePreview,
  formatFileSize,
  itemDetails,
  itemIdFromFragment,
  startPreviewTracker,
  type PreviewState,
} from "./previewModel";

const item = (patch: Partial<StashItem>) => stashItem("a1", "file", patch);

describe("item id from the fragment", () => {
  it.each([
    ["#preview", null],
    ["#preview/", null],
    ["#preview/a1", "a1"],
    ["#preview/a/b", "a/b"],
    ["#search", null],
    ["", null],
  ])("%j gives %j", (hash, id) => {
    expect(itemIdFromFragment(hash)).toBe(id);
  });
});

describe("choice of preview", () => {
  it.each<[string, Partial<StashItem>, string]>([
    ["a JPEG with its stored picture", { kind: "image", name: "a.jpg", preview: "data:image/png;base64,AA" }, "image"],
    ["a PDF with a staged copy", { name: "Report.PDF", mimeType: "application/pdf" }, "native"],
    ["a HEIC without its picture", { kind: "image", name: "IMG_1.heic", preview: null }, "native"],
    ["a HEIC neither staged nor pictured", { kind: "image", name: "IMG_1.heic", stagedPath: null }, "file"],
    ["an .htm page", { name: "page.htm" }, "html"],
    ["an .htm page without a staged copy", { name: "page.htm", stagedPath: null, preview: "<p>" }, "file"],
    ["a 2 MB .rs file", { name: "main.rs", sizeBytes: 2 * 1048576 }, "text"],
    ["a text snippet", { kind: "text", name: "Text snippet", stagedPath: null, preview: "hello" }, "text"],
    ["the folder Notes.app", { kind: "folder", name: "Notes.app" }, "folder"],
    ["a .zip", { name: "bundle.zip", mimeType: "application/zip" }, "file"],
    ["a file whose preview is a picture", { name: "x.bin", preview: "data:image/png;base64,AA" }, "image"],
  ])("%s: %s", (_, patch, kind) => {
    expect(choosePreview(item(patch))).toBe(kind);
  });
});

describe("file sizes and details", () => {
  it.each([
    [0, "0 B"],
    [-3, "0 B"],
    [5, "5.0 B"],
    [1536, "1.5 KB"],
    [10240, "10 KB"],
    [1073741824, "1.0 GB"],
    [1024 ** 5 * 3, "3072 TB"],
  ])("%d bytes: %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });

  it.each<[Partial<StashItem> | null, string]>([
    [{ mimeType: "image/jpeg", sizeBytes: 1536 }, "image/jpeg · 1.5 KB"],
    [{ mimeType: null, sizeBytes: 5 }, "5.0 B"],
    [{ mimeType: "text/plain", sizeBytes: 0 }, "text/plain"],
    [{ mimeType: null, sizeBytes: 0 }, ""],
    [{ kind: "folder", mimeType: "inode/directory", sizeBytes: 2048 }, "Folder · 2.0 KB"],
    [{ kind: "folder", name: "Notes.app", mimeType: "application/x-apple-application-bundle", sizeBytes: 0 }, "Folder"],
    [{ mimeType: "application/pdf", sizeBytes: 1536 }, "application/pdf · 1.5 KB"],
    [null, ""],
  ])("details of %j: %j", (patch, text) => {
    expect(itemDetails(patch && item(patch))).toBe(text);
  });
});

describe("the shown item", () => {
  function track(initial: string | null) {
    const backend = fakeBackend();
    const states: PreviewState[] = [];
    const tracker = startPreviewTracker(backend, initial, (s) => states.push(s));
    return { backend, tracker, states, last: () => tracker.state() };
  }

  it("without an id fetches nothing until quick-preview-show names one", async () => {
    const { backend, last } = track(null);
    await settle();
    expect(backend.calls).toEqual([]);
    backend.fire("quick-preview-show", "");
    backend.fire("quick-preview-show", 42);
    expect(backend.calls).toEqual([]);
    backend.fire("quick-preview-show", "a1");
    expect(backend.calls.map((c) => c.cmd)).toEqual(["get_stash_items"]);
    backend.pending[0].resolve([item({ id: "a1" })]);
    await settle();
    expect(last()).toMatchObject({ itemId: "a1", item: { id: "a1" }, message: null });
  });

  it("drops a late answer for an older id", async () => {
    const { backend, tracker, last } = track("old");
    tracker.show("new");
    const [older, newer] = backend.pending;
    newer.resolve([item({ id: "new", name: "new.txt" })]);
    await settle();
    older.resolve([item({ id: "old", name: "old.txt" })]);
    await settle();
    expect(last()).toMatchObject({ itemId: "new", item: { name: "new.txt" }, message: null });
    tracker.show("new");
    expect(backend.calls.length).toBe(2);
  });

  it("follows stash changes: gone, back by undo, replaced by a conversion", async () => {
    const { backend, last } = track("a1");
    backend.pending[0].resolve([item({ id: "a1", name: "photo.png" })]);
    await settle();
    backend.fire("stash-changed", [item({ id: "b2" })]);
    expect(last()).toMatchObject({ item: null, message: NOT_IN_STASH });
    backend.fire("stash-changed", [item({ id: "a1", name: "photo.png" })]);
    expect(last()).toMatchObject({ item: { name: "photo.png" }, message: null });
    backend.fire("stash-changed", [item({ id: "a1", name: "photo.webp", stagedPath: "/s/a1/photo.webp" })]);
    expect(last().item?.stagedPath).toBe("/s/a1/photo.webp");
  });

  it("a change heard while a fetch is out wins over its answer", async () => {
    const { backend, last } = track("a1");
    backend.fire("stash-changed", [item({ id: "a1", name: "photo.webp" })]);
    backend.pending[0].resolve([item({ id: "a1", name: "photo.png" })]);
    await settle();
    expect(last().item?.name).toBe("photo.webp");
  });

  it("an unknown id or a failed fetch shows a message", async () => {
    const { backend, tracker, last } = track("zz");
    backend.pending[0].resolve([item({ id: "a1" })]);
    await settle();
    expect(last()).toMatchObject({ item: null, message: NOT_IN_STASH });
    tracker.show("a1");
    backend.pending[1].reject("stash lock poisoned");
    await settle();
    expect(last().message).toBe("stash lock poisoned");
  });

  it("a hidden window reads no list; shown again, it asks for the list once", async () => {
    const backend = fakeBackend();
    let shown = true;
    let changed = () => {};
    const visibility = {
      visible: () => shown,
      onChange: (run: () => void) => ((changed = run), () => {}),
    };
    const tracker = startPreviewTracker(backend, "a1", () => {}, visibility);
    backend.pending[0].resolve([item({ id: "a1", name: "photo.png" })]);
    await settle();
    expect(backend.listeners("stash-changed")).toBe(1);
    shown = false;
    changed();
    await settle();
    expect(backend.listeners("stash-changed")).toBe(0);
    shown = true;
    changed();
    await settle();
    expect(backend.listeners("stash-changed")).toBe(1);
    expect(backend.calls.map((c) => c.cmd)).toEqual(["get_stash_items", "get_stash_items"]);
    backend.pending[1].resolve([item({ id: "a1", name: "photo.webp" })]);
    await settle();
    expect(tracker.state().item?.name).toBe("photo.webp");
    // Shown again for the same item while hidden: asked once, not again on show.
    shown = false;
    changed();
    tracker.show("a1");
    shown = true;
    changed();
    expect(backend.calls.length).toBe(3);
    tracker.stop();
    await settle();
    expect(backend.listeners("stash-changed")).toBe(0);
  });

  it("hears nothing once stopped", async () => {
    const { backend, tracker, states } = track("a1");
    tracker.stop();
    backend.pending[0].resolve([item({ id: "a1" })]);
    await settle();
    backend.fire("stash-changed", []);
    expect(states.map((s) => s.itemId)).toEqual(["a1"]);
  });
});
