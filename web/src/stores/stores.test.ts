import { describe, expect, it } from "vitest";
import { fakeBackend, settle, type Pending } from "../testing/fakeBackend";
import type { NotificationEntry, Preferences } from "../types";
import { startNotificationHistorySync } from "./feeds";
import { keepNewest, prependEntry } from "./history";
import { createPrefsStore } from "./prefs";
import { useDragPhaseStore } from "./dragPhase";

const general = (theme: string) => ({ general: { theme } }) as unknown as Preferences;
const entry = (id: string): NotificationEntry => ({ id, kind: "info", title: id, message: null, at: 0 });
const entries = (n: number) => Array.from({ length: n }, (_, i) => entry(`n${i + 1}`));

async function loadedStore(theme: string) {
  const backend = fakeBackend();
  backend.answer("get_preferences", () => general(theme));
  const store = createPrefsStore(backend.invoke);
  await store.getState().load();
  return { backend, store };
}

describe("PrefsStore", () => {
  it("shows an edit at once and restores the loaded object when it fails", async () => {
    const { backend, store } = await loadedStore("dark");
    const sent = store.getState().update(general("light"));
    expect(store.getState().prefs).toEqual(general("light"));
    expect(backend.pending[0]).toMatchObject({ cmd: "update_preferences", args: { prefs: general("light") } });
    backend.pending[0].reject("refused");
    await expect(sent).rejects.toBe("refused");
    expect(store.getState().prefs).toEqual(general("dark"));
  });

  // Edit A (light) then B (dark), both sent before either answers.
  it.each([
    ["A fails after B was sent, then B succeeds: B stays", ["reject A", "resolve B"], "dark"],
    ["B succeeds, then A fails: B stays", ["resolve B", "reject A"], "dark"],
    ["A succeeds, then B fails: back to A, the last accepted", ["resolve A", "reject B"], "light"],
    ["both fail, B last: back to the loaded object", ["reject A", "reject B"], "system"],
  ])("edit A then B: %s", async (_, steps, shown) => {
    const { backend, store } = await loadedStore("system");
    void store.getState().update(general("light")).catch(() => {});
    void store.getState().update(general("dark")).catch(() => {});
    const sent: Record<string, Pending> = { A: backend.pending[0], B: backend.pending[1] };
    for (const step of steps) {
      const [how, edit] = step.split(" ");
      if (how === "reject") sent[edit].reject("refused");
      else sent[edit].resolve(null);
      await settle();
    }
    expect(store.getState().prefs).toEqual(general(shown));
  });

  it("a failed load keeps prefs and clears loading", async () => {
    const backend = fakeBackend();
    const store = createPrefsStore(backend.invoke);
    const first = store.getState().load();
    expect(store.getState().loading).toBe(true);
    backend.pending[0].resolve(general("dark"));
    await first;
    const second = store.getState().load();
    backend.pending[1].reject("no back end");
    await second;
    expect(store.getState()).toMatchObject({ prefs: general("dark"), loading: false });
  });
});

describe("notification history", () => {
  it.each([
    ["a known id changes nothing", entries(3), entry("n2"), ["n1", "n2", "n3"]],
    ["a new entry goes first", entries(2), entry("x"), ["x", "n1", "n2"]],
    ["the 81st entry pushes the oldest out", entries(80), entry("x"), ["x", ...entries(79).map((e) => e.id)]],
  ])("%s", (_, items, added, ids) => {
    expect(prependEntry(items, added).map((e) => e.id)).toEqual(ids);
  });

  it("setAll of 100 keeps the first 80", () => {
    expect(keepNewest(entries(100)).map((e) => e.id)).toEqual(entries(80).map((e) => e.id));
  });

  it("loads the history, then takes each added entry; a failed load starts empty", async () => {
    for (const fails of [false, true]) {
      const backend = fakeBackend();
      backend.answer("get_notification_history", () => {
        if (fails) throw "Command get_notification_history not found";
        return entries(2);
      });
      let items: NotificationEntry[] = [];
      startNotificationHistorySync(backend, {
        setAll: (list) => (items = keepNewest(list)),
        prepend: (e) => (items = prependEntry(items, e)),
      });
      await settle();
      backend.fire("notification-added", entry("new"));
      expect(items.map((e) => e.id)).toEqual(fails ? ["new"] : ["new", "n1", "n2"]);
    }
  });
});

describe("DragPhaseStore", () => {
  it("takes the phase of each activation event", () => {
    const { setEvent } = useDragPhaseStore.getState();
    expect(useDragPhaseStore.getState().dragPhase).toBe("idle");
    setEvent({ phase: "dragging", trigger: null, cursorX: 0, cursorY: 0 });
    expect(useDragPhaseStore.getState().dragPhase).toBe("dragging");
    setEvent({ phase: "activated", trigger: "clutchKey", cursorX: 1, cursorY: 2 });
    expect(useDragPhaseStore.getState().dragPhase).toBe("activated");
  });
});
