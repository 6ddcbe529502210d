// What the overlay window shows: the union of its toasts' boxes, handed to
// the window as its shape so that it draws and takes the pointer only there.

export interface ShapeRect {
  x: number;
  y: number;
  width: number;
  height: number;
  radius: number;
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

// The toasts' corner radius (their class rounded-[14px]).
export const TOAST_RADIUS = 14;

// Each box on whole pixels, its edges moved outward; empty boxes left out.
export function shapeOf(boxes: readonly Box[], radius = TOAST_RADIUS): ShapeRect[] {
  const out: ShapeRect[] = [];
  for (const b of boxes) {
    if (!(b.width > 0 && b.height > 0)) continue;
    const x = Math.floor(b.left);
    const y = Math.floor(b.top);
    out.push({
      x,
      y,
      width: Math.ceil(b.left + b.width) - x,
      height: Math.ceil(b.top + b.height) - y,
      radius,
    });
  }
  return out;
}

export function sameShape(a: readonly ShapeRect[], b: readonly ShapeRect[]): boolean {
  return (
    a.length === b.length &&
    a.every(
      (r, i) =>
        r.x === b[i].x && r.y === b[i].y && r.width === b[i].width && r.height === b[i].height && r.radius === b[i].radius,
    )
  );
}

// The next animation frame, or a timer turn where none comes (a window
// not on the screen draws no frames); answers how to cancel it.
export function nextFrame(run: () => void): () => void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    run();
  };
  const frame = requestAnimationFrame(once);
  const timer = setTimeout(once, 50);
  return () => {
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

// Follows the elements `find` returns on every frame while there are any
// (toasts entering, moving, leaving), and hands each changed shape to
// `apply`; once none is left, the empty shape, and it rests until `wake` is
// called again. Answers wake and stop.
export function followShape(
  find: () => readonly Element[],
  apply: (rects: ShapeRect[]) => void,
  frame: (run: () => void) => () => void = nextFrame,
): { wake: () => void; stop: () => void } {
  let last: ShapeRect[] | null = null;
  let pending: (() => void) | null = null;
  const tick = () => {
    pending = null;
    const elements = find();
    const rects = shapeOf(elements.map((e) => e.getBoundingClientRect()));
    if (!last || !sameShape(last, rects)) {
      last = rects;
      apply(rects);
    }
    if (elements.length > 0) pending = frame(tick);
  };
  const wake = () => {
    if (pending === null) pending = frame(tick);
  };
  return {
    wake,
    stop: () => {
      pending?.();
      pending = null;
    },
  };
}
