import { describe, expect, it, vi } from "vitest";

// Each test gets the module afresh: its state is the page's.
async function fresh() {
  vi.resetModules();
  return import("./firstView");
}

describe("afterFirstView", () => {
  it("holds runs until the first view is shown, then runs each once", async () => {
    const { afterFirstView, firstViewShown } = await fresh();
    const a = vi.fn();
    const b = vi.fn();
    afterFirstView(a);
    afterFirstView(b);
    expect(a).not.toHaveBeenCalled();
    firstViewShown();
    firstViewShown();
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(1);
  });

  it("runs at once once shown, and a cancelled run never", async () => {
    const { afterFirstView, firstViewShown } = await fresh();
    const cancelled = vi.fn();
    const cancel = afterFirstView(cancelled);
    cancel();
    firstViewShown();
    expect(cancelled).not.toHaveBeenCalled();
    const late = vi.fn();
    afterFirstView(late);
    expect(late).toHaveBeenCalledTimes(1);
  });
});
