import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, settle } from "../../../testing/fakeBackend";
import { stashItem } from "../../../testing/stashItem";
import type { ConversionKind, Preferences, QuickConvertPreset } from "../../../types";
import {
  addPreset,
  changePreset,
  convertClassOf,
  estimateText,
  formatBytes,
  normaliseExtensions,
  offersImageFormats,
  presetFormatChange,
  presetLabel,
  removePreset,
  toggleExtension,
  toggleSelected,
  withFormat,
  withResize,
} from "./conversion";
import { createConvertDialogView, ESTIMATE_DELAY_MS } from "./convertDialogStore";

const webp85: ConversionKind = { type: "image", format: "webp", quality: 85, maxDimension: null };
const jpeg: ConversionKind = { type: "image", format: "jpeg", quality: 70, maxDimension: 1024 };
const markdown: ConversionKind = { type: "document", format: "markdown" };

const item = (id: string, name: string, sizeBytes = 1000) => stashItem(id, name, { sizeBytes });

describe("item class", () => {
  it.each([
    ["photo.PNG", "image"],
    ["scan.tiff", "image"],
    ["a.b.jpeg", "image"],
    ["notes.md", "document"],
    ["Report.PDF", "document"],
    ["page.htm", "document"],
    ["bundle.zip", "unknown"],
    ["Photos", "unknown"],
    ["png", "image"],
    ["trailing.", "unknown"],
  ])("%s is %s", (name, cls) => {
    expect(convertClassOf({ name })).toBe(cls);
  });
});

describe("size and estimate texts", () => {
  it.each([
    [0, ""],
    [1, "1 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [2097152, "2.0 MB"],
  ])("formatBytes(%d) is %j", (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });

  it.each([
    ["3000 of 0", { bytes: 3000, before: 0 }, "2.9 KB"],
    ["995 of 1000", { bytes: 995, before: 1000 }, "~995 B (-1%)"],
    ["999 of 1000", { bytes: 999, before: 1000 }, "~999 B (-0%)"],
    ["1000 of 1000", { bytes: 1000, before: 1000 }, "~1000 B (+0%)"],
    ["12 KB of 12 KB + 1", { bytes: 12288, before: 12289 }, "~12.0 KB (-0%)"],
    ["1.2 MB of 2 MB", { bytes: 1300000, before: 2097152 }, "~1.2 MB (-38%)"],
    ["a growth", { bytes: 1500, before: 1000 }, "~1.5 KB (+50%)"],
    ["none", null, ""],
  ])("%s: %j", (_, estimate, text) => {
    expect(estimateText(estimate)).toBe(text);
  });

  it.each<[ConversionKind, string]>([
    [webp85, "WebP 85%"],
    [jpeg, "JPEG 70%"],
    [{ type: "image", format: "png", quality: 85, maxDimension: null }, "PNG"],
    [{ type: "image", format: "gif", quality: 85, maxDimension: null }, "GIF"],
    [markdown, "Markdown"],
    [{ type: "document", format: "html" }, "HTML"],
    [{ type: "document", format: "plainText" }, "Plain text"],
  ])("presetLabel(%j) is %s", (kind, label) => {
    expect(presetLabel(kind)).toBe(label);
  });
});

describe("format pickers", () => {
  it.each<[string, ConversionKind, string, ConversionKind]>([
    ["JPEG to PNG keeps quality and size cap", jpeg, "png", { ...jpeg, format: "png" }],
    ["a document target to an image format starts at 85", markdown, "gif", { type: "image", format: "gif", quality: 85, maxDimension: null }],
    ["an image target to a document format", jpeg, "html", { type: "document", format: "html" }],
  ])("%s", (_, from, format, to) => {
    expect(withFormat(from, format)).toEqual(to);
  });

  it("resize on caps at 2048, off clears; a document target has no size", () => {
    expect(withResize(webp85, true)).toEqual({ ...webp85, maxDimension: 2048 });
    expect(withResize(jpeg, false)).toEqual({ ...jpeg, maxDimension: null });
    expect(withResize(markdown, true)).toBe(markdown);
  });

  it("the dialog offers image formats for an image target or an image item", () => {
    expect(offersImageFormats(webp85, "document")).toBe(true);
    expect(offersImageFormats(markdown, "image")).toBe(true);
    expect(offersImageFormats(markdown, "document")).toBe(false);
    expect(offersImageFormats(markdown, "unknown")).toBe(false);
  });

  const preset = (kind: ConversionKind, sourceExtensions: string[] = ["png"]): QuickConvertPreset => ({
    id: "p",
    label: "WebP 85%",
    kind,
    sourceExtensions,
  });

  it.each<[string, QuickConvertPreset, string, Partial<QuickConvertPreset>]>([
    ["WebP to Markdown empties the extensions, the label stays", preset(webp85), "markdown",
      { kind: markdown, sourceExtensions: [] }],
    ["JPEG to PNG keeps quality and extensions", preset(jpeg), "png", { kind: { ...jpeg, format: "png" } }],
    ["Markdown to HTML keeps extensions", preset(markdown, ["md"]), "html", { kind: { type: "document", format: "html" } }],
  ])("%s", (_, from, format, change) => {
    expect(presetFormatChange(from, format)).toEqual(change);
  });
});

describe("extension chips", () => {
  it("read the stored list lower-cased with one leading dot off", () => {
    expect(normaliseExtensions([".PNG", "Jpg", "..gif"])).toEqual(["png", "jpg", ".gif"]);
  });

  it.each([
    ["a stored .PNG is pressed and toggles off", [".PNG"], "png", []],
    ["toggling another chip stores png without the dot", [".PNG"], "jpg", ["png", "jpg"]],
    ["from All", [], "webp", ["webp"]],
  ])("%s", (_, stored, chip, result) => {
    expect(toggleExtension(stored, chip)).toEqual(result);
  });
});

describe("presets", () => {
  it("two adds at one clock reading get two ids; editing or removing one leaves the other", () => {
    const frozen = 1_700_000_000_123;
    const two = addPreset(addPreset([], frozen), frozen);
    const third = addPreset(two, frozen);
    expect(third.map((p) => p.id)).toEqual([`preset-${frozen}`, `preset-${frozen}-2`, `preset-${frozen}-3`]);
    expect(two[0]).toEqual({ id: `preset-${frozen}`, label: "WebP 85%", kind: webp85, sourceExtensions: [] });
    const edited = changePreset(two, two[1].id, { label: "Small" });
    expect(edited.map((p) => p.label)).toEqual(["WebP 85%", "Small"]);
    expect(removePreset(two, two[0].id).map((p) => p.id)).toEqual([`preset-${frozen}-2`]);
  });

  it("the batch selection keeps the order ids joined it", () => {
    expect(["b", "a", "c", "a"].reduce(toggleSelected, [] as string[])).toEqual(["b", "c"]);
  });
});

describe("convert dialog", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const stash = [item("png1", "photo.png"), item("md1", "notes.md"), item("dir1", "Photos")];
  const prefs = {
    conversion: { defaultImage: webp85, defaultDocument: markdown, quickPresets: [] },
  } as unknown as Preferences;

  function opened() {
    const backend = fakeBackend();
    backend.answer("get_stash_items", () => stash);
    backend.answer("get_preferences", () => prefs);
    return { backend, view: createConvertDialogView(backend) };
  }

  it.each([
    ["a PNG takes the image default", ["png1"], ["png1"], webp85],
    ["a Markdown file takes the document default", ["md1"], ["md1"], markdown],
    ["a folder takes the image default", ["dir1"], ["dir1"], webp85],
    ["three ids, two in the stash, in stash order", ["dir1", "gone", "png1"], ["png1", "dir1"], webp85],
  ])("%s", async (_, ids, found, target) => {
    const { view } = opened();
    view.getState().setTarget(jpeg);
    await view.getState().load(ids);
    expect(view.getState().items.map((i) => i.id)).toEqual(found);
    expect(view.getState().target).toEqual(target);
  });

  it("an opening that finds no item keeps the target; a failed one keeps the items", async () => {
    const { backend, view } = opened();
    await view.getState().load(["md1"]);
    await view.getState().load(["gone"]);
    expect(view.getState()).toMatchObject({ items: [], target: markdown });
    await view.getState().load(["png1"]);
    backend.answer("get_stash_items", () => {
      throw "busy";
    });
    await view.getState().load(["md1"]);
    expect(view.getState()).toMatchObject({ items: [stash[0]], target: webp85 });
  });

  it("the answers of an older opening are dropped", async () => {
    const backend = fakeBackend();
    const view = createConvertDialogView(backend);
    const older = view.getState().load(["png1"]);
    const newer = view.getState().load(["md1"]);
    backend.pending[1].resolve(stash);
    backend.pending[0].resolve(stash);
    await settle();
    backend.pending.find((p) => p.cmd === "get_preferences")?.resolve(prefs);
    await Promise.all([older, newer]);
    expect(view.getState().items.map((i) => i.id)).toEqual(["md1"]);
    expect(backend.calls.filter((c) => c.cmd === "get_preferences")).toHaveLength(1);
  });

  it("asks one estimate 240 ms after the last change, for the first item and the target", async () => {
    vi.useFakeTimers();
    const { backend, view } = opened();
    backend.answer("estimate_conversion", () => ({ bytes: 995, before: 1000 }));
    const first = stash[0];
    for (const quality of [60, 70, 80]) {
      view.getState().estimateFor(true, first, { ...jpeg, quality });
      vi.advanceTimersByTime(ESTIMATE_DELAY_MS - 1);
    }
    expect(view.getState().estimating).toBe(true);
    vi.advanceTimersByTime(1);
    await settle();
    expect(backend.calls).toEqual([{ cmd: "estimate_conversion", args: { id: "png1", options: { ...jpeg, quality: 80 } } }]);
    expect(view.getState()).toMatchObject({ estimate: { bytes: 995, before: 1000 }, estimating: false });
  });

  it.each([
    ["a document target", true, markdown],
    ["a closed dialog", false, webp85],
  ])("%s has no estimate and asks none", (_, open, target) => {
    vi.useFakeTimers();
    const { backend, view } = opened();
    view.getState().estimateFor(open, stash[0], target);
    vi.advanceTimersByTime(1000);
    expect(backend.calls).toEqual([]);
    expect(view.getState()).toMatchObject({ estimate: null, estimating: false });
  });

  it("a superseded estimate's answer is dropped; a failure clears the estimate", async () => {
    vi.useFakeTimers();
    const backend = fakeBackend();
    const view = createConvertDialogView(backend);
    view.getState().estimateFor(true, stash[0], webp85);
    vi.advanceTimersByTime(ESTIMATE_DELAY_MS);
    view.getState().estimateFor(true, stash[0], jpeg);
    vi.advanceTimersByTime(ESTIMATE_DELAY_MS);
    backend.pending[0].resolve({ bytes: 1, before: 2 });
    await settle();
    expect(view.getState()).toMatchObject({ estimate: null, estimating: true });
    backend.pending[1].reject("image processing error: bad header");
    await settle();
    expect(view.getState()).toMatchObject({ estimate: null, estimating: false });
  });

  it("sends every id with the target and closes on success", async () => {
    const { backend, view } = opened();
    backend.answer("convert_stash_items", () => "job-1");
    await view.getState().load(["png1"]);
    let closed = 0;
    await view.getState().convert(["dir1", "gone", "png1"], () => closed++);
    expect(backend.calls.at(-1)).toEqual({ cmd: "convert_stash_items", args: { ids: ["dir1", "gone", "png1"], options: webp85 } });
    expect(closed).toBe(1);
    await view.getState().convert([], () => closed++);
    expect(backend.calls.filter((c) => c.cmd === "convert_stash_items")).toHaveLength(1);
  });

  it("a failed start keeps the dialog open and shows the back end's text until the next attempt", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { backend, view } = opened();
    backend.answer("convert_stash_items", () => {
      throw "No items to convert";
    });
    let closed = false;
    const started = view.getState().convert(["png1"], () => (closed = true));
    expect(view.getState().running).toBe(true);
    await started;
    expect(closed).toBe(false);
    expect(view.getState()).toMatchObject({ running: false, error: "No items to convert" });
    expect(logged).toHaveBeenCalledWith("convert_stash_items failed", "No items to convert");

    backend.answer("convert_stash_items", () => new Promise(() => {}));
    void view.getState().convert(["png1"], () => {});
    expect(view.getState().error).toBeNull();
  });

  it("a new opening clears the failure text", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { backend, view } = opened();
    backend.answer("convert_stash_items", () => {
      throw "locked";
    });
    await view.getState().convert(["png1"], () => {});
    await view.getState().load(["png1"]);
    expect(view.getState().error).toBeNull();
  });
});
