import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { SettingRow } from "./SettingRow";
import { frameEntrance } from "./WindowFrame";
import { isTabKey, trappedTabTarget } from "./focusTrap";
import { formatKeyCombo, recorderKeyDown, recorderKeyUp, type Recording, type RecorderStep } from "./keyCombo";
import { menuPlacement, nextOptionIndex } from "./placement";
import { stepSegment } from "./segments";
import { sliderFill, sliderValueText } from "./slider";

describe("formatKeyCombo", () => {
  it.each([
    ["", "None"],
    [null, "None"],
    ["ControlLeft+ShiftLeft+KeyS", "Ctrl + Shift + S"],
    ["AltRight+Digit3", "Alt + 3"],
    ["MetaLeft+KeyK", "Super + K"],
    ["MetaRight", "Super"],
    ["Escape", "Esc"],
    ["ShiftRight+F5", "Shift + F5"],
    ["ControlRight+ArrowUp+Minus", "Ctrl + ArrowUp + Minus"],
    ["Space+Enter", "Space + Enter"],
  ])("%j shows %j", (combo, text) => {
    expect(formatKeyCombo(combo)).toBe(text);
  });
});

// Runs key events ("+Code" press, "-Code" release) through the recorder.
function record(keys: string, allowSingle: boolean): { recording: boolean; held: string[]; commit?: string } {
  let state: Recording = { held: [] };
  for (const key of keys.split(" ")) {
    const code = key.slice(1);
    const step: RecorderStep = key[0] === "+" ? recorderKeyDown(state, code) : recorderKeyUp(state, code, allowSingle);
    if ("done" in step) return { recording: false, held: state.held, commit: step.commit };
    state = step.recording;
  }
  return { recording: true, held: state.held };
}

describe("KeyComboRecorder keys", () => {
  it.each([
    ["modifiers in the order they went down, then a key", "+ControlLeft +ShiftLeft +KeyS", false,
      { recording: false, commit: "ControlLeft+ShiftLeft+KeyS" }],
    ["order kept", "+ShiftLeft +ControlLeft +KeyS", false, { commit: "ShiftLeft+ControlLeft+KeyS" }],
    ["key repeat of a modifier is ignored", "+AltLeft +AltLeft +AltLeft +Digit3", false, { commit: "AltLeft+Digit3" }],
    ["a key alone", "+F5", false, { commit: "F5" }],
    ["Escape cancels", "+Escape", false, { recording: false, commit: undefined }],
    ["Escape cannot be recorded after modifiers", "+ControlLeft +Escape", false, { recording: false, commit: undefined }],
    ["flag off: Shift pressed and released keeps recording", "+ShiftLeft -ShiftLeft", false,
      { recording: true, held: [] }],
    ["flag off: Control and Shift alone do not commit", "+ControlLeft +ShiftLeft -ShiftLeft -ControlLeft", false,
      { recording: true, held: [] }],
    ["flag on: Shift alone commits", "+ShiftLeft -ShiftLeft", true, { recording: false, commit: "ShiftLeft" }],
    ["flag on: two modifiers commit only the one released last", "+ControlLeft +ShiftLeft -ShiftLeft -ControlLeft",
      true, { commit: "ControlLeft" }],
    ["flag on: a released key that was not held keeps recording", "+ShiftLeft -AltLeft", true,
      { recording: true, held: ["ShiftLeft"] }],
    ["flag on: a full combination still ends in its key", "+MetaLeft +KeyK", true, { commit: "MetaLeft+KeyK" }],
  ])("%s", (_, keys, allowSingle, outcome) => {
    expect(record(keys, allowSingle)).toMatchObject(outcome);
  });
});

describe("drop-down placement", () => {
  const trigger = (bottom: number) => ({ top: bottom - 30, bottom, right: 500, width: 100 });

  it("opens upward 150 px above the window's bottom and downward at 250 px", () => {
    expect(menuPlacement(trigger(660 - 150), 560, 660)).toEqual({ up: true, bottom: 186, right: 60, minWidth: 140 });
    expect(menuPlacement(trigger(660 - 250), 560, 660)).toEqual({ up: false, top: 416, right: 60, minWidth: 140 });
  });

  it("is at least as wide as its trigger", () => {
    expect(menuPlacement({ top: 0, bottom: 30, right: 400, width: 220 }, 560, 660).minWidth).toBe(220);
  });

  it.each([
    [-1, 3, "ArrowDown", 0],
    [0, 3, "ArrowDown", 1],
    [2, 3, "ArrowDown", 2],
    [0, 3, "ArrowUp", 0],
    [-1, 3, "ArrowUp", 2],
    [1, 3, "KeyA", 1],
  ])("option %d of %d, %s: %d", (at, count, key, next) => {
    expect(nextOptionIndex(at, count, key)).toBe(next);
  });
});

describe("slider", () => {
  it.each([
    [50, 0, 100, 50],
    [40, 40, 100, 0],
    [400, 100, 2000, (300 / 1900) * 100],
    [5, 5, 5, 0],
  ])("value %d of %d..%d fills %d%%", (value, min, max, fill) => {
    expect(sliderFill(value, min, max)).toBeCloseTo(fill);
  });

  it("value text: suffix right after the value, or the formatter's text alone", () => {
    expect(sliderValueText(400, "ms")).toBe("400ms");
    expect(sliderValueText(24, " h")).toBe("24 h");
    expect(sliderValueText(7)).toBe("7");
    expect(sliderValueText(0, "ms", () => "0 (Never)")).toBe("0 (Never)");
  });
});

describe("segment stepping", () => {
  const ids = ["general", "activation", "dock"];
  it.each([
    ["general", "ArrowRight", "activation"],
    ["dock", "ArrowRight", "general"],
    ["general", "ArrowLeft", "dock"],
    ["activation", "ArrowLeft", "general"],
    ["account", "ArrowRight", null],
    ["account", "ArrowLeft", null],
    ["dock", "Enter", null],
  ])("%s with %s: %s", (value, key, next) => {
    expect(stepSegment(ids, value, key)).toBe(next);
  });
});

describe("dialog focus trap", () => {
  it.each([
    ["Tab on the last control wraps to the first", 3, 2, false, 0],
    ["Shift+Tab on the first wraps to the last", 3, 0, true, 2],
    ["Tab in the middle is the engine's", 3, 1, false, null],
    ["Shift+Tab in the middle is the engine's", 3, 2, true, null],
    ["focus outside the dialog (or on it): Tab enters at the first", 3, -1, false, 0],
    ["focus outside the dialog: Shift+Tab enters at the last", 3, -1, true, 2],
    ["one control keeps the focus both ways", 1, 0, false, 0],
    ["one control, backwards", 1, 0, true, 0],
    ["no control: the focus stays", 0, -1, false, -1],
  ])("%s", (_, count, active, backwards, target) => {
    expect(trappedTabTarget(count, active, backwards)).toBe(target);
  });

  const plain = { ctrlKey: false, altKey: false, metaKey: false };
  it.each([
    ["Tab", { key: "Tab", code: "Tab" }, true],
    ["Shift+Tab sent as ISO_Left_Tab", { key: "Unidentified", code: "Tab" }, true],
    ["Ctrl+Tab is left to the page", { key: "Tab", code: "Tab", ctrlKey: true }, false],
    ["Alt+Tab is left to the desktop", { key: "Tab", code: "Tab", altKey: true }, false],
    ["another key", { key: "a", code: "KeyA" }, false],
  ])("a Tab for the trap or not: %s", (_, e, tab) => {
    expect(isTabKey({ ...plain, ...e })).toBe(tab);
  });
});

describe("setting row hint", () => {
  it("breaks long words so they stay in the row's text column", () => {
    const html = renderToStaticMarkup(createElement(SettingRow, { label: "Check now", hint: "https://a.example/" + "x".repeat(90) }));
    const hint = /<div class="([^"]*text-hint[^"]*)">/.exec(html);
    expect(hint?.[1].split(" ")).toContain("wrap-anywhere");
  });
});

describe("window frame entrance", () => {
  // Without a compositor no fade through transparency: it would show dark.
  it.each([
    [false, true, "reveal"],
    [true, true, "fade"],
    [false, false, "reveal"],
    [true, false, "none"],
  ] as const)("reduced motion %s, composited %s: %s", (reduced, composited, entrance) => {
    expect(frameEntrance(reduced, composited)).toBe(entrance);
  });
});
