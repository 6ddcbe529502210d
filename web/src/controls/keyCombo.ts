// Key combinations: physical key codes joined by "+", as "ControlLeft+KeyS".

export const MODIFIER_CODES = [
  "ShiftLeft",
  "ShiftRight",
  "ControlLeft",
  "ControlRight",
  "AltLeft",
  "AltRight",
  "MetaLeft",
  "MetaRight",
] as const;

export function isModifier(code: string): boolean {
  return (MODIFIER_CODES as readonly string[]).includes(code);
}

const NAMES: Record<string, string> = {
  ShiftLeft: "Shift",
  ShiftRight: "Shift",
  ControlLeft: "Ctrl",
  ControlRight: "Ctrl",
  AltLeft: "Alt",
  AltRight: "Alt",
  MetaLeft: "Super",
  MetaRight: "Super",
  Escape: "Esc",
};

export function keyDisplayName(code: string): string {
  if (code in NAMES) return NAMES[code];
  if (code.startsWith("Key")) return code.slice(3);
  if (code.startsWith("Digit")) return code.slice(5);
  return code;
}

export function comboParts(combo: string | null | undefined): string[] {
  if (!combo || !combo.trim()) return [];
  return combo.split("+").map(keyDisplayName);
}

export function formatKeyCombo(combo: string | null | undefined): string {
  const parts = comboParts(combo);
  return parts.length ? parts.join(" + ") : "None";
}

// The recorder while it records: the modifiers held, in the order they went
// down. A step answers the new state, or the end of recording with the
// combination to commit (none when cancelled).
export interface Recording {
  held: string[];
}

export type RecorderStep = { recording: Recording } | { done: true; commit?: string };

export function recorderKeyDown(state: Recording, code: string): RecorderStep {
  if (code === "Escape") return { done: true };
  if (isModifier(code)) {
    return state.held.includes(code) ? { recording: state } : { recording: { held: [...state.held, code] } };
  }
  return { done: true, commit: [...state.held, code].join("+") };
}

export function recorderKeyUp(state: Recording, code: string, allowSingleModifier: boolean): RecorderStep {
  const onlyModifiers = state.held.every(isModifier);
  if (allowSingleModifier && onlyModifiers && state.held.length === 1 && state.held[0] === code) {
    return { done: true, commit: code };
  }
  return { recording: { held: state.held.filter((k) => k !== code) } };
}
