import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, settle, type FakeBackend } from "../testing/fakeBackend";
import type { ConversionProgress } from "../types";
import {
  formatByteChange,
  progressShare,
  progressToast,
  startClickThrough,
  startToastFeed,
  type ProgressToast,
  type Toast,
} from "./toasts";

const job = (jobId: string, phase: ConversionProgress["phase"], completed: number, total: number,
  currentName = "", deltaBytes = 0): ConversionProgress =>
  ({ jobId, completed, total, currentName, phase, message: null, deltaBytes });

describe("byte changes and final titles", () => {
  it.each([
    [-1023, "-1023 B"],
    [-1024, "-1.0 KB"],
    [-3482, "-3.4 KB"],
    [-1048576, "-1.0 MB"],
    [-1572864, "-1.5 MB"],
  ])("%d bytes show as %s", (delta, text) => {
    expect(formatByteChange(delta)).toBe(text);
  });

  it.each<[string, ConversionProgress, string]>([
    ["one item saved 1 KiB", job("j", "done", 1, 1, "", -1024), "Converted item (-1.0 KB)"],
    ["one named item", job("j", "done", 1, 1, "photo.png", -10), "Converted photo.png (-10 B)"],
    ["one item grew", job("j", "done", 1, 1, "", 500), "Converted item"],
    ["two items kept their size", job("j", "done", 2, 2), "Converted 2 items"],
    ["all failed", job("j", "error", 2, 2, "", -5000), "Conversion failed"],
    ["running", job("j", "progress", 1, 3, "a.png"), "Converting 1 of 3"],
  ])("%s", (_, event, title) => {
    expect(progressToast(event).title).toBe(title);
  });

  it("a failed job is done with the error kind (trash badge)", () => {
    expect(progressToast(job("j", "error", 2, 2))).toMatchObject({ kind: "error", done: true, id: "progress-j" });
  });

  it.each([[0, 2, 0], [1, 2, 50], [3, 2, 100], [0, 0, 0], [1, 3, 33]])(
    "%d of %d fills %d%%", (completed, total, share) => expect(progressShare(completed, total)).toBe(share));
});

describe("toast feed", () => {
  let backend: FakeBackend;
  let toasts: Toast[];
  let stop: () => void;

  beforeEach(async () => {
    vi.useFakeTimers();
    backend = fakeBackend();
    toasts = [];
    stop = startToastFeed(backend, { get: () => toasts, set: (list) => (toasts = list) });
    await settle();
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
  });

  const ids = () => toasts.map((t) => t.id);
  const progress = (id: string) => toasts.find((t) => t.id === id) as ProgressToast;

  it("shows each notice for 5200 ms from its own arrival, oldest first in the list", () => {
    backend.fire("dock-notify", { kind: "info", title: "One", message: null });
    vi.advanceTimersByTime(1000);
    backend.fire("dock-notify", { kind: "warn", title: "Two", message: "" });
    backend.fire("dock-notify", { kind: "error", title: "Three", message: "why" });
    expect(ids()).toEqual(["simple-1", "simple-2", "simple-3"]);
    expect(toasts[1]).toEqual({ type: "simple", id: "simple-2", kind: "warn", title: "Two" });
    expect(toasts[2]).toMatchObject({ message: "why" });
    vi.advanceTimersByTime(4199);
    expect(ids()).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(ids()).toEqual(["simple-2", "simple-3"]);
    vi.advanceTimersByTime(1000);
    expect(ids()).toEqual([]);
  });

  it("follows a two-item job to its end and removes it 4500 ms after the last event", () => {
    backend.fire("conversion-progress", job("a", "started", 0, 2));
    expect(progress("progress-a")).toMatchObject({ title: "Converting 0 of 2", currentName: "", done: false });
    backend.fire("conversion-progress", job("a", "progress", 1, 2, "one.png", -1741));
    expect(progress("progress-a")).toMatchObject({ title: "Converting 1 of 2", currentName: "one.png" });
    expect(progressShare(1, 2)).toBe(50);
    backend.fire("conversion-progress", job("a", "progress", 2, 2, "two.png", -3482));
    backend.fire("conversion-progress", job("a", "done", 2, 2, "", -3482));
    expect(toasts).toHaveLength(1);
    expect(progress("progress-a")).toMatchObject({ title: "Converted 2 items (-3.4 KB)", done: true, kind: "info" });
    vi.advanceTimersByTime(4499);
    expect(ids()).toEqual(["progress-a"]);
    vi.advanceTimersByTime(1);
    expect(ids()).toEqual([]);
  });

  it("takes out-of-order events in arrival order and keeps two jobs apart", () => {
    backend.fire("conversion-progress", job("a", "started", 0, 3));
    backend.fire("dock-notify", { kind: "info", title: "Between" });
    backend.fire("conversion-progress", job("b", "started", 0, 1));
    backend.fire("conversion-progress", job("a", "progress", 2, 3, "late.png"));
    backend.fire("conversion-progress", job("a", "progress", 1, 3, "early.png"));
    expect(ids()).toEqual(["progress-a", "simple-1", "progress-b"]);
    expect(progress("progress-a")).toMatchObject({ completed: 1, title: "Converting 1 of 3", currentName: "early.png" });
    expect(progress("progress-b")).toMatchObject({ completed: 0, title: "Converting 0 of 1" });
  });

  it("a job dismissed while running comes back, at the end of the list (the top), with its next event", () => {
    backend.fire("conversion-progress", job("a", "started", 0, 2));
    backend.fire("dock-notify", { kind: "info", title: "Later" });
    toasts = toasts.filter((t) => t.id !== "progress-a");
    backend.fire("conversion-progress", job("a", "progress", 1, 2, "x.png"));
    expect(ids()).toEqual(["simple-1", "progress-a"]);
  });

  it("a dismissed notice's timer finds nothing; after stopping, events are not shown", async () => {
    backend.fire("dock-notify", { kind: "info", title: "Gone" });
    toasts = [];
    vi.advanceTimersByTime(6000);
    expect(toasts).toEqual([]);
    stop();
    await settle();
    backend.fire("dock-notify", { kind: "info", title: "Unheard" });
    expect(toasts).toEqual([]);
  });
});

describe("click-through", () => {
  it("ignores the mouse at mount with no toast, and whenever the count falls to 0", () => {
    const calls: boolean[] = [];
    let notify: (n: number) => void = () => {};
    startClickThrough((onChange) => ((notify = onChange), () => {}), 0, (ignore) => calls.push(ignore));
    [1, 2, 2, 1, 0].forEach((n) => notify(n));
    expect(calls).toEqual([true, false, false, false, true]);
  });
});
