import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ViewName } from "./routes";
import { showWhenDrawn } from "./showWhenDrawn";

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

  it("waits for the stored theme, however long it takes, and shows after a failed ask too", async () => {
    for (const settles of [true, false]) {
      const calls: string[] = [];
      const win = { show: async () => void calls.push("show"), setFocus: async () => {} };
      let settle: () => void = () => {};
      let fail: () => void = () => {};
      const look = new Promise<void>((resolve, reject) => ((settle = resolve), (fail = () => reject(new Error("no")))));
      showWhenDrawn("search", win, look);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(calls).toEqual([]);
      if (settles) settle();
      else fail();
      await vi.advanceTimersByTimeAsync(10);
      expect(calls).toEqual(["show"]);
    }
  });
});
