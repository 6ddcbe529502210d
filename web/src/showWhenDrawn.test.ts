import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ViewName } from "./routes";
import { LOOK_WAIT_MS, showWhenDrawn } from "./showWhenDrawn";

describe("showWhenDrawn", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each<[ViewName, boolean]>([
    ["preview", true],
    ["search", true],
    ["settings", false],
    ["notifications", false],
  ])("%s shows itself after its first commit: %s", async (view, shows) => {
    const calls: string[] = [];
    const win = {
      show: async () => void calls.push("show"),
      setFocus: async () => void calls.push("focus"),
    };
    showWhenDrawn(view, win);
    expect(calls).toEqual([]); // never within the commit itself
    await vi.runAllTimersAsync();
    expect(calls).toEqual(shows ? ["show", "focus"] : []);
  });

  it("waits for the stored theme, or at most its limit", async () => {
    for (const settles of [true, false]) {
      const calls: string[] = [];
      const win = { show: async () => void calls.push("show"), setFocus: async () => {} };
      let settle: () => void = () => {};
      const look = new Promise<void>((resolve) => (settle = resolve));
      showWhenDrawn("search", win, look);
      await vi.advanceTimersByTimeAsync(LOOK_WAIT_MS / 2);
      expect(calls).toEqual([]);
      if (settles) settle();
      await vi.advanceTimersByTimeAsync(settles ? 10 : LOOK_WAIT_MS);
      expect(calls).toEqual(["show"]);
    }
  });
});
