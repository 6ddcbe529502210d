import { describe, expect, it } from "vitest";
import { afterEach, vi } from "vitest";
import { followShape, nextFrame, shapeOf, TOAST_RADIUS, type ShapeRect } from "./toastShape";

const box = (left: number, top: number, width: number, height: number) => ({ left, top, width, height });

describe("shapeOf", () => {
  it.each([
    ["whole pixels stay", box(24, 16, 300, 64), { x: 24, y: 16, width: 300, height: 64 }],
    ["fractional edges go outward", box(23.6, 15.2, 300.1, 63.5), { x: 23, y: 15, width: 301, height: 64 }],
    ["a scaled toast (entering)", box(28.5, 17.25, 291, 62.08), { x: 28, y: 17, width: 292, height: 63 }],
  ])("%s", (_, b, want) => {
    expect(shapeOf([b])).toEqual([{ ...want, radius: TOAST_RADIUS }]);
  });

  it("leaves out empty and collapsed boxes", () => {
    expect(shapeOf([box(0, 0, 0, 10), box(0, 0, 10, 0), box(0, 0, Number.NaN, 5)])).toEqual([]);
  });
});

// Frames run by hand; elements with a box each.
function harness() {
  let queued: (() => void) | null = null;
  let boxes: ReturnType<typeof box>[] = [];
  const applied: ShapeRect[][] = [];
  const follow = followShape(
    () => boxes.map((b) => ({ getBoundingClientRect: () => b }) as unknown as Element),
    (rects) => applied.push(rects),
    (run) => {
      queued = run;
      return () => {
        queued = null;
      };
    },
  );
  const frame = () => {
    const run = queued;
    queued = null;
    run?.();
  };
  return { follow, frame, applied, set: (b: ReturnType<typeof box>[]) => (boxes = b), idle: () => queued === null };
}

describe("followShape", () => {
  it("follows a toast that comes, moves and leaves, then rests on the empty shape", () => {
    const h = harness();
    h.follow.wake();
    h.frame();
    expect(h.applied).toEqual([[]]);
    expect(h.idle()).toBe(true);

    h.set([box(20, 16, 300, 60)]);
    h.follow.wake();
    h.frame();
    h.frame(); // unchanged: nothing sent
    h.set([box(20, 84, 300, 60)]);
    h.frame();
    h.set([]);
    h.frame();
    expect(h.applied.slice(1).map((r) => r.map((x) => x.y))).toEqual([[16], [84], []]);
    expect(h.idle()).toBe(true);
  });

  it("stops following when stopped", () => {
    const h = harness();
    h.set([box(20, 16, 300, 60)]);
    h.follow.wake();
    h.follow.stop();
    h.frame();
    expect(h.applied).toEqual([]);
  });
});

describe("nextFrame", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("runs once by a timer turn where no frame comes (a window off the screen), and not once cancelled", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    // Frames that never come.
    vi.stubGlobal("requestAnimationFrame", () => 1);
    vi.stubGlobal("cancelAnimationFrame", () => {});
    let runs = 0;
    nextFrame(() => runs++);
    vi.advanceTimersByTime(60);
    expect(runs).toBe(1);
    vi.advanceTimersByTime(100);
    expect(runs).toBe(1);
    const cancel = nextFrame(() => runs++);
    cancel();
    vi.advanceTimersByTime(100);
    expect(runs).toBe(1);
  });
});
