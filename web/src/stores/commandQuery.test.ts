import { describe, expect, it } from "vitest";
import { BackendError } from "../bridge";
import { fakeBackend, settle } from "../testing/fakeBackend";
import { stashItem } from "../testing/stashItem";
import type { StashItem } from "../types";
import { startCommandQuery, type CommandQueryOptions, type CommandQueryState } from "./commandQuery";

const ITEMS = [stashItem("1", "a.png"), stashItem("2", "b.md")];

function listQuery(options: CommandQueryOptions) {
  const backend = fakeBackend();
  const states: CommandQueryState<StashItem[]>[] = [];
  const query = startCommandQuery(backend, "get_stash_items", {}, options, (s) => states.push(s));
  return { backend, states, query, last: () => states.at(-1)! };
}

describe("startCommandQuery", () => {
  it("asks at once and on every refreshing event; a failure clears the answer and holds its text", async () => {
    const { backend, last } = listQuery({ refreshOn: "stash-changed" });
    await settle();
    expect(last()).toEqual({ data: null, error: null, loading: true });
    backend.pending[0].resolve(ITEMS);
    await settle();
    expect(last()).toEqual({ data: ITEMS, error: null, loading: false });
    backend.fire("stash-changed", []);
    expect(last()).toEqual({ data: ITEMS, error: null, loading: true });
    backend.pending[1].reject(new BackendError("stash lock poisoned"));
    await settle();
    expect(last()).toEqual({ data: null, error: "stash lock poisoned", loading: false });
    expect(backend.calls.map((c) => c.cmd)).toEqual(["get_stash_items", "get_stash_items"]);
  });

  it.each<[string, unknown, string]>([
    ["a back-end error", new BackendError("busy"), "busy"],
    ["a bare text", "busy", "busy"],
  ])("with keepLastAnswer, %s keeps the last answer", async (_, failure, text) => {
    const { backend, last } = listQuery({ refreshOn: "stash-changed", keepLastAnswer: true });
    await settle();
    backend.pending[0].resolve(ITEMS);
    await settle();
    backend.fire("stash-changed", []);
    backend.pending[1].reject(failure);
    await settle();
    expect(last()).toEqual({ data: ITEMS, error: text, loading: false });
  });

  it("applies only the newest run's answer, whatever order the answers come in", async () => {
    const { backend, query, last } = listQuery({ runAtOnce: false });
    const older = query.execute();
    const newer = query.execute();
    const late = [stashItem("9", "late")];
    backend.pending[1].resolve(ITEMS);
    backend.pending[0].resolve(late);
    await expect(newer).resolves.toBe(ITEMS);
    await expect(older).resolves.toBe(late);
    expect(last().data).toBe(ITEMS);
  });

  it("without runAtOnce asks only on execute, which answers null after a failure", async () => {
    const { backend, query, states } = listQuery({ runAtOnce: false });
    await settle();
    expect(backend.calls).toEqual([]);
    expect(states).toEqual([]);
    const run = query.execute();
    backend.pending[0].reject(new BackendError("gone"));
    await expect(run).resolves.toBeNull();
  });

  it("after stop: no state, no further asks, the listener removed", async () => {
    const { backend, query, states } = listQuery({ refreshOn: "stash-changed" });
    await settle();
    const seen = states.length;
    query.stop();
    backend.pending[0].resolve(ITEMS);
    backend.fire("stash-changed", []);
    await settle();
    expect(states.length).toBe(seen);
    expect(backend.calls.length).toBe(1);
    expect(backend.listeners("stash-changed")).toBe(0);
  });

  it("stopped before its first microtask, it never asks", async () => {
    const { backend, query } = listQuery({});
    query.stop();
    await settle();
    expect(backend.calls).toEqual([]);
  });

  it("events heard while the page is hidden make one run once it is shown; none after stop", async () => {
    const backend = fakeBackend();
    let shown = false;
    const heard = new Set<() => void>();
    const visibility = {
      visible: () => shown,
      onChange: (run: () => void) => (heard.add(run), () => heard.delete(run)),
    };
    const show = (on: boolean) => ((shown = on), heard.forEach((run) => run()));
    const asks = () => backend.calls.filter((c) => c.cmd === "can_undo").length;
    const options = { runAtOnce: false, refreshOn: "stash-changed" } as const;
    const query = startCommandQuery(backend, "can_undo", {}, options, () => {}, undefined, visibility);
    backend.fire("stash-changed", null);
    backend.fire("stash-changed", null);
    expect(asks()).toBe(0);
    show(true);
    expect(asks()).toBe(1);
    show(true);
    expect(asks()).toBe(1);
    backend.fire("stash-changed", null);
    expect(asks()).toBe(2);
    // A run while hidden covers the events before it.
    show(false);
    backend.fire("stash-changed", null);
    void query.execute();
    show(true);
    expect(asks()).toBe(3);
    show(false);
    backend.fire("stash-changed", null);
    query.stop();
    expect(heard.size).toBe(0);
    show(true);
    expect(asks()).toBe(3);
  });
});
