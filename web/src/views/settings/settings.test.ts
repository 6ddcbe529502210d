import { describe, expect, it } from "vitest";
import { fakeBackend, settle } from "../../testing/fakeBackend";
import type { Preferences, Rgb, TriggerName } from "../../types";
import { setTrigger } from "./activation/triggers";
import { storageSizeText } from "./advanced/size";
import { addableActions, dropAction, listDropPosition, menuPreview, moveAction, shownActions } from "./dock/contextMenu";
import type { MenuAction } from "./dock/contextMenu";
import { pillRect } from "./dock/edgePreview";
import { startDockRequests } from "./dockRequests";
import { ageText, hexFieldStep, hexFieldText, parseHex, percentOf, type HexFieldEvent } from "./general/format";
import { clearHistory } from "./general/NotificationHistoryList";
import { mergeSections } from "./tabs";

const NOW = 1_700_000_000_000;

describe("entry age", () => {
  it.each([
    [0.4, "1s"],
    [59.4, "59s"],
    [59.6, "1m"],
    [89, "1m"],
    [90, "2m"],
    [3599, "1h"],
    [5369, "1h"],
    [5370, "2h"],
    [84569, "23h"],
    [84570, "1d"],
    [3 * 86400, "3d"],
    [-120, "1s"],
  ])("%d s old shows %s", (seconds, text) => {
    expect(ageText(NOW, NOW - seconds * 1000)).toBe(text);
  });
});

describe("hex colour", () => {
  it.each([
    ["0A84FF", [10, 132, 255]],
    ["#ff9f0a", [255, 159, 10]],
    ["  #FF9F0A \n", [255, 159, 10]],
    ["#0a84f", null],
    ["0a84fff", null],
    ["##0a84ff", null],
    ["#0a84fg", null],
    ["# 0a84ff", null],
    ["", null],
  ])("%j reads %j", (text, rgb) => {
    expect(parseHex(text)).toEqual(rgb);
  });

  // Events: a text is what the field holds after a keystroke; "leave" is the
  // field losing the focus. Each row: what the field shows and what is stored.
  it.each<[string, (string | "leave")[], string, number[][]]>([
    ["typed key by key, a whole colour is stored and kept as typed",
      ["#", "#1", "#12", "#12B", "#12B8", "#12B88", "#12B886"], "#12B886", [[18, 184, 134]]],
    ["a part stays in the field while it is edited", ["#", "#1", "#12"], "#12", []],
    ["left with a part, the field shows the current colour", ["#12", "leave"], "#0A84FF", []],
    ["without the mark, in lower case", ["12b886"], "12b886", [[18, 184, 134]]],
    ["a whole colour, then left: the stored colour in capitals", ["#12b886", "leave"], "#12B886", [[18, 184, 134]]],
    ["a whole colour edited on stores each whole one", ["#12b886", "#12b88", "#12b887"], "#12b887",
      [[18, 184, 134], [18, 184, 135]]],
  ])("hex field: %s", (_, events, shows, stores) => {
    let draft: string | null = null;
    let current: Rgb = [10, 132, 255];
    const stored: number[][] = [];
    for (const e of events) {
      const step = hexFieldStep((e === "leave" ? { leave: true } : { type: e }) as HexFieldEvent);
      draft = step.draft;
      if (step.store) stored.push((current = step.store));
    }
    expect(hexFieldText(draft, current)).toBe(shows);
    expect(stored).toEqual(stores);
  });

  it.each([
    [0.945, 95],
    [Math.fround(0.945), 95],
    [Math.fround(0.18), 18],
    [0.4, 40],
    [1, 100],
  ])("the share %d shows %d%%", (share, percent) => {
    expect(percentOf(share)).toBe(percent);
  });
});

describe("storage size", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [1073741823, "1024.0 MB"],
    [1073741824, "1.00 GB"],
  ])("%d bytes: %s", (n, text) => {
    expect(storageSizeText(n)).toBe(text);
  });
});

describe("trigger switches", () => {
  type Step = [TriggerName, boolean];
  it.each<[string, Step[], TriggerName[]]>([
    ["dwell on, then clutch off", [["dwellEdge", true], ["clutchKey", false]], ["dwellEdge"]],
    ["… and clutch on again", [["dwellEdge", true], ["clutchKey", false], ["clutchKey", true]], ["dwellEdge", "clutchKey"]],
    ["both off", [["clutchKey", false]], []],
    ["turning on an enabled trigger keeps the list", [["clutchKey", true]], ["clutchKey"]],
  ])("%s", (_, steps, result) => {
    let list: TriggerName[] = ["clutchKey"];
    for (const [name, on] of steps) list = setTrigger(list, name, on);
    expect(list).toEqual(result);
  });
});

describe("context-menu editor", () => {
  const three: MenuAction[] = ["open", "convert", "extract"];

  it.each<[string, string, number, MenuAction[]]>([
    ["the first onto the third row", "open", 2, ["convert", "open", "extract"]],
    ["the first past the last row", "open", 3, ["convert", "extract", "open"]],
    ["the last onto the first row", "extract", 0, ["extract", "open", "convert"]],
    ["a row onto itself", "convert", 1, three],
  ])("dragging %s", (_, dragged, position, result) => {
    expect(dropAction(three, dragged, position)).toEqual(result);
  });

  it("a drop without a drag, a position or a shown action changes nothing", () => {
    expect(dropAction(three, null, 1)).toBeNull();
    expect(dropAction(three, "open", null)).toBeNull();
    expect(dropAction(three, "share", 1)).toBeNull();
  });

  it("over the list outside the rows the position goes to the end unless a row set it", () => {
    expect(listDropPosition(null, 3)).toBe(3);
    expect(listDropPosition(1, 3)).toBe(1);
  });

  it("a stored unknown name is not shown and drops out at the first edit", () => {
    const shown = shownActions(["open", "unknown", "share"]);
    expect(shown).toEqual(["open", "share"]);
    expect(moveAction(shown, 1, -1)).toEqual(["share", "open"]);
  });

  it.each<[number, -1 | 1, MenuAction[]]>([
    [0, -1, three],
    [2, 1, three],
    [1, 1, ["open", "extract", "convert"]],
  ])("moving row %d by %d", (index, delta, result) => {
    expect(moveAction(three, index, delta)).toEqual(result);
  });

  it("the add chips are the canonical actions not shown; More… only while some are left out", () => {
    expect(addableActions(["convert", "open", "share", "email", "moveLeft", "moveRight", "copyPath"])).toEqual([
      "resize", "removeMetadata", "compress", "extract", "duplicate", "release", "deleteFile", "revealInFolder",
    ]);
    const all = addableActions([]);
    expect(all).toHaveLength(15);
    expect(menuPreview(all, true)).toEqual({ actions: all, more: false });
    expect(menuPreview(three, true).more).toBe(true);
    expect(menuPreview(three, false).more).toBe(false);
  });
});

describe("edge preview", () => {
  it.each([
    ["top", { x: 15.36, y: 4, width: 33.28, height: 5 }],
    ["bottom", { x: 15.36, y: 31, width: 33.28, height: 5 }],
    ["left", { x: 4, y: 11.2, width: 5, height: 17.6 }],
    ["right", { x: 55, y: 11.2, width: 5, height: 17.6 }],
  ] as const)("%s edge", (edge, rect) => {
    const got = pillRect(edge);
    for (const key of Object.keys(rect) as (keyof typeof rect)[]) expect(got[key]).toBeCloseTo(rect[key]);
  });
});

describe("tab update", () => {
  it("replaces each given section whole and keeps the others", () => {
    const prefs = { general: { theme: "dark" }, updates: { channel: "beta", extra: 1 } } as unknown as Preferences;
    const next = mergeSections(prefs, { general: { theme: "light" } as Preferences["general"] });
    expect(next).toEqual({ general: { theme: "light" }, updates: { channel: "beta", extra: 1 } });
    expect(mergeSections(null, { general: prefs.general })).toBeNull();
  });
});

describe("settings window requests", () => {
  it("dock-open-convert opens the dialog for its ids, then brings the window forward", async () => {
    const backend = fakeBackend();
    const steps: unknown[] = [];
    const stop = startDockRequests(backend, { openConvert: (ids) => steps.push(ids), reveal: () => steps.push("reveal") });
    await settle();
    backend.fire("dock-open-convert", { itemIds: ["a1"], intent: "resize" });
    expect(steps).toEqual([["a1"], "reveal"]);
    stop();
  });

  it("dock-quick-preview opens the preview of a non-empty id only", async () => {
    const backend = fakeBackend();
    backend.answer("open_quick_preview", () => {
      throw "no window";
    });
    startDockRequests(backend, { openConvert: () => {}, reveal: () => {} });
    await settle();
    backend.fire("dock-quick-preview", "");
    backend.fire("dock-quick-preview", "b2");
    await settle();
    expect(backend.calls).toEqual([{ cmd: "open_quick_preview", args: { itemId: "b2" } }]);
  });

  it.each([
    ["succeeds: the list empties", false, true],
    ["fails: the list stays", true, false],
  ])("clearing the history %s", async (_, fails, cleared) => {
    const backend = fakeBackend();
    backend.answer("clear_notification_history", () => {
      if (fails) throw "could not save";
      return null;
    });
    let emptied = false;
    await clearHistory(backend.invoke, () => (emptied = true));
    expect(emptied).toBe(cleared);
  });
});
