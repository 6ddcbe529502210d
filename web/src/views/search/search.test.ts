import { describe, expect, it } from "vitest";
import { fakeBackend, settle } from "../../testing/fakeBackend";
import { stashItem } from "../../testing/stashItem";
import type { StashItem } from "../../types";
import {
  clampSelection,
  filterItems,
  followWindowFocus,
  formatCompactSize,
  itemPath,
  releaseItem,
  rowHover,
  searchKeyAction,
} from "./searchModel";

const ITEMS = [
  stashItem("1", "holiday-photo.JPG"),
  stashItem("2", "notes.md"),
  stashItem("3", "photo-lost.png", { missing: true }),
  stashItem("4", "Photos"),
];

describe("the filter", () => {
  it.each([
    ["", ["1", "2", "4"]],
    ["   ", ["1", "2", "4"]],
    [" Photo ", ["1", "4"]],
    ["lost", []],
    ["NOTES.MD", ["2"]],
    ["zzz", []],
  ])("%j lists %j", (query, ids) => {
    expect(filterItems(ITEMS, query).map((i) => i.id)).toEqual(ids);
  });
});

describe("compact sizes", () => {
  it.each([
    [5 * 1024 ** 3, "5120.0 MB"],
    [1536, "1.5 KB"],
    [100, "100 B"],
    [1048575, "1024.0 KB"],
    [0, ""],
  ])("%d bytes: %j", (bytes, text) => {
    expect(formatCompactSize(bytes)).toBe(text);
  });
});

describe("selection and keys", () => {
  it("releasing the selected last of three rows selects the new last", () => {
    const three = ITEMS.filter((i) => !i.missing);
    const after = filterItems(three.slice(0, 2), "");
    expect(clampSelection(2, after.length)).toBe(1);
    expect(clampSelection(0, 0)).toBe(0);
    expect(clampSelection(1, 3)).toBe(1);
  });

  it.each<[string, boolean, number, number, ReturnType<typeof searchKeyAction>]>([
    ["ArrowDown", false, 2, 3, { select: 2 }],
    ["ArrowDown", false, 0, 3, { select: 1 }],
    ["ArrowUp", false, 0, 3, { select: 0 }],
    ["ArrowUp", false, 2, 3, { select: 1 }],
    ["Enter", false, 1, 3, { open: 1 }],
    ["Backspace", true, 1, 3, { remove: 1 }],
    ["Backspace", false, 1, 3, null],
    ["a", false, 1, 3, null],
    ["Enter", false, 0, 0, null],
    ["ArrowDown", false, 0, 0, null],
    ["Backspace", true, 0, 0, null],
  ])("%s (command %s) at %d of %d rows: %j", (key, command, index, length, action) => {
    expect(searchKeyAction(key, command, index, length)).toEqual(action);
  });

  it.each<[Partial<StashItem>, string | null]>([
    [{ stagedPath: "/s/1/a", path: "/home/a" }, "/s/1/a"],
    [{ stagedPath: null, path: "/home/a" }, "/home/a"],
    [{ stagedPath: null, path: null }, null],
  ])("the path of %j is %j", (patch, path) => {
    expect(itemPath(stashItem("1", "a", patch))).toBe(path);
  });
});

describe("the list", () => {
  it("release sends the id and passes a failure on", async () => {
    const backend = fakeBackend();
    backend.answer("release_stash_item", () => {
      throw "not staged";
    });
    await expect(releaseItem(backend, "4")).rejects.toBe("not staged");
    expect(backend.calls).toEqual([{ cmd: "release_stash_item", args: { id: "4" } }]);
  });
});

describe("the window's focus", () => {
  it("each time the window gains it the field takes it; losing it hides the window; nothing after stop", async () => {
    const backend = fakeBackend();
    const seen: string[] = [];
    const stop = followWindowFocus(backend, () => seen.push("field"), () => seen.push("hide"));
    await settle();
    backend.fire("pebblecove://focus", null);
    backend.fire("pebblecove://blur", null);
    backend.fire("pebblecove://focus", null);
    expect(seen).toEqual(["field", "hide", "field"]);
    stop();
    await settle();
    backend.fire("pebblecove://focus", null);
    backend.fire("pebblecove://blur", null);
    expect(seen).toEqual(["field", "hide", "field"]);
    expect(backend.listeners("pebblecove://focus") + backend.listeners("pebblecove://blur")).toBe(0);
  });
});

describe("the row under the pointer", () => {
  // Steps: "move I X Y" (over row I at X,Y), "leave" (the row), "reset" (an open).
  it.each<[string, string, number[]]>([
    ["a window shown under a resting pointer", "move 2 50 60", []],
    ["the pointer moving onto a row", "move 0 50 10 | move 1 50 30", [1]],
    ["a move in place after an open", "move 1 50 30 | move 2 50 60 | reset | move 2 50 60", [2]],
    ["moves within the selected row after the arrows moved on", "move 0 5 5 | move 1 5 30 | move 1 6 31 | move 1 7 32", [1]],
    ["back onto a row it left", "move 0 5 5 | move 1 5 30 | leave | move 1 5 31", [1, 1]],
    ["from row to row", "move 0 5 5 | move 1 5 30 | leave | move 2 5 60 | leave | move 1 5 30", [1, 2, 1]],
  ])("%s", (_, steps, selected) => {
    const seen: number[] = [];
    const hover = rowHover((i) => seen.push(i));
    for (const step of steps.split(" | ")) {
      const [what, ...args] = step.split(" ");
      if (what === "move") hover.move(Number(args[0]), Number(args[1]), Number(args[2]));
      else if (what === "leave") hover.leave();
      else hover.reset();
    }
    expect(seen).toEqual(selected);
  });
});
