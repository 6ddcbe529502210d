import { beforeEach, describe, expect, it, vi } from "vitest";
import { BackendError, emit, invoke, listen, startFileDrag } from "./index";
import { deliver } from "./events";
import { viewForFragment } from "../routes";
import { bridgeBackend, onEvent } from "../stores/backend";
import { notifyToast } from "../stores/notifyToast";
import { settle } from "../testing/fakeBackend";

// A back end in the page: answers calls like the real one and records them.
type Answer = { ok: true; value: unknown } | { error: string };
let calls: { cmd: string; args: unknown }[];
let answer: (cmd: string, args: unknown) => Answer;

beforeEach(() => {
  calls = [];
  answer = (cmd) => ({ error: `Command ${cmd} not found` });
  (globalThis as { window?: unknown }).window = {
    webkit: {
      messageHandlers: {
        pebblecove: {
          postMessage: async (text: string) => {
            const { cmd, args } = JSON.parse(text);
            calls.push({ cmd, args });
            return JSON.stringify(answer(cmd, args));
          },
        },
      },
    },
  };
});

describe("invoke", () => {
  it("sends {cmd, args} and resolves with the answer's value", async () => {
    answer = () => ({ ok: true, value: { count: 2 } });
    await expect(invoke("get_stash_stats")).resolves.toEqual({ count: 2 });
    answer = () => ({ ok: true, value: null });
    await expect(invoke("select_all_stash", { selected: true })).resolves.toBeNull();
    expect(calls).toEqual([
      { cmd: "get_stash_stats", args: {} },
      { cmd: "select_all_stash", args: { selected: true } },
    ]);
  });

  it("rejects with a BackendError holding the back end's plain text", async () => {
    const unknownName = invoke as (cmd: string) => Promise<unknown>;
    const failure = await unknownName("nope").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(BackendError);
    expect(failure).toMatchObject({ name: "BackendError", message: "Command nope not found" });
  });

  it.each([
    ["no channel to the back end", () => ((globalThis as { window?: unknown }).window = {}), /not reachable/],
    [
      "an answer that is not JSON",
      () => (window.webkit!.messageHandlers!.pebblecove!.postMessage = async () => "{"),
      /malformed answer to get_stash_items/,
    ],
  ])("rejects with a BackendError on %s", async (_, breakIt, text) => {
    breakIt();
    const failure = await invoke("get_stash_items").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(BackendError);
    expect((failure as Error).message).toMatch(text);
  });
});

describe("events", () => {
  it("registers with the back end, hears its name only, and unlistens", async () => {
    answer = () => ({ ok: true, value: null });
    const heard: unknown[] = [];
    const unlisten = await listen<number[]>("stash-changed", (e) => heard.push(e.payload));
    deliver("stash-changed", "[1,2]");
    deliver("preferences-changed", "{}");
    await unlisten();
    deliver("stash-changed", "[3]");
    expect(heard).toEqual([[1, 2]]);
    expect(calls.map((c) => c.cmd)).toEqual(["plugin:event|listen", "plugin:event|unlisten"]);
  });

  it("parses a payload once, when a handler first reads it; a signal's handler never parses it", async () => {
    answer = () => ({ ok: true, value: null });
    const payloads: unknown[] = [];
    const signals: number[] = [];
    const unlistens = await Promise.all([
      listen("stash-changed", (e) => payloads.push(e.payload)),
      listen("stash-changed", (e) => payloads.push(e.payload)),
    ]);
    const stopSignal = onEvent(bridgeBackend, "stash-changed", () => signals.push(1));
    await settle();
    const parse = vi.spyOn(JSON, "parse");
    deliver("stash-changed", '[{"id":"1"}]');
    expect(parse).toHaveBeenCalledTimes(1);
    expect(payloads).toEqual([[{ id: "1" }], [{ id: "1" }]]);
    expect(payloads[0]).toBe(payloads[1]);
    expect(signals).toEqual([1]);
    await Promise.all(unlistens.map((unlisten) => unlisten()));
    parse.mockClear();
    deliver("stash-changed", '[{"id":"2"}]');
    expect(parse).not.toHaveBeenCalled();
    expect(signals).toEqual([1, 1]);
    parse.mockRestore();
    stopSignal();
  });

  it("a signal's handler registers without the payload, and unlistens the same way", async () => {
    answer = () => ({ ok: true, value: null });
    const stop = onEvent(bridgeBackend, "stash-changed", () => undefined);
    await settle();
    stop();
    await settle();
    const unlisten = await listen("stash-changed", () => undefined);
    await unlisten();
    expect(calls.map((c) => [c.cmd, c.args])).toEqual([
      ["plugin:event|listen", { event: "stash-changed", payload: false }],
      ["plugin:event|unlisten", { event: "stash-changed", payload: false }],
      ["plugin:event|listen", { event: "stash-changed" }],
      ["plugin:event|unlisten", { event: "stash-changed" }],
    ]);
  });

  it("a refused registration leaves no handler behind", async () => {
    answer = (cmd) => ({ error: `Command ${cmd} not allowed by ACL` });
    const heard: unknown[] = [];
    await expect(listen("dock-notify", (e) => heard.push(e.payload))).rejects.toThrow(/not allowed/);
    deliver("dock-notify", "{}");
    expect(heard).toEqual([]);
  });

  it("emit hands the payload to the back end", async () => {
    answer = () => ({ ok: true, value: null });
    await emit("dock-notify", { kind: "info", title: "Hi" });
    expect(calls).toEqual([
      { cmd: "plugin:event|emit", args: { event: "dock-notify", payload: { kind: "info", title: "Hi" } } },
    ]);
  });

  it("notifyToast emits a dock-notify notice, its message left out when absent", async () => {
    answer = () => ({ ok: true, value: null });
    await notifyToast("error", "Couldn’t check for updates", "network: timed out");
    await notifyToast("info", "You’re on the latest version");
    expect(calls.map((c) => (c.args as { payload: unknown }).payload)).toEqual([
      { kind: "error", title: "Couldn’t check for updates", message: "network: timed out" },
      { kind: "info", title: "You’re on the latest version" },
    ]);
  });
});

describe("startFileDrag", () => {
  it("calls the drag plug-in with item, image, options and an event channel", async () => {
    answer = () => ({ ok: true, value: null });
    await startFileDrag(["/s/1/a.png"], "");
    await startFileDrag(["/s/1/a.png", "/s/2/b"], "", "move");
    expect(calls.map((c) => c.cmd)).toEqual(["plugin:drag|start_drag", "plugin:drag|start_drag"]);
    const [plain, moved] = calls.map((c) => c.args as Record<string, unknown>);
    expect(plain).toMatchObject({ item: ["/s/1/a.png"], image: "", options: {} });
    expect(moved).toMatchObject({ item: ["/s/1/a.png", "/s/2/b"], options: { mode: "move" } });
    expect(typeof plain.onEvent).toBe("string");
    expect(plain.onEvent).not.toBe(moved.onEvent);
  });

  it("hands the channel's events to the handler and passes a refusal on", async () => {
    answer = (cmd) => (cmd.startsWith("plugin:drag") ? { error: "start_drag: /gone: No such file" } : { ok: true, value: null });
    const heard: unknown[] = [];
    await expect(startFileDrag(["/gone"], "", undefined, (e) => heard.push(e))).rejects.toThrow(/No such file/);
    expect(calls.map((c) => c.cmd)).toEqual(["plugin:event|listen", "plugin:drag|start_drag", "plugin:event|unlisten"]);
    answer = () => ({ ok: true, value: null });
    await startFileDrag(["/s/1/a"], "", "copy", (e) => heard.push(e));
    deliver(String((calls.at(-1)!.args as { onEvent: string }).onEvent), '{"result":"dropped"}');
    expect(heard).toEqual([{ result: "dropped" }]);
  });
});

describe("routing by fragment", () => {
  it.each([
    ["", "settings"],
    ["#search", "search"],
    ["#Search", "settings"],
    ["#search/x", "settings"],
    ["#notifications", "notifications"],
    ["#preview", "preview"],
    ["#preview/4f1c", "preview"],
    ["#previews", "settings"],
  ])("%j mounts %s", (hash, view) => {
    expect(viewForFragment(hash)).toBe(view);
  });
});
