// Texts and colours of the General tab: entry ages, hex colours, percentages.

import type { Rgb } from "../../../types";

// How long ago an entry was recorded, from milliseconds: "12s", "3m", "2h", "4d".
export function ageText(nowMs: number, atMs: number): string {
  const s = Math.max(1, Math.round((nowMs - atMs) / 1000));
  if (s < 60) return `${s}s`;
  const m = Math.round(s / 60);
  if (m < 60) return `${m}m`;
  const h = Math.round(m / 60);
  if (h < 24) return `${h}h`;
  return `${Math.round(h / 24)}d`;
}

// Six hexadecimal digits in any case, with or without "#", blanks around
// allowed; anything else is not a colour.
export function parseHex(text: string): Rgb | null {
  const match = /^#?([0-9a-f]{6})$/i.exec(text.trim());
  if (!match) return null;
  const n = parseInt(match[1], 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

export function toHex([r, g, b]: Rgb): string {
  return `#${[r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("")}`;
}

export function sameRgb(a: Rgb | null | undefined, b: Rgb | null | undefined): boolean {
  if (!a || !b) return a === b;
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}

// A stored share (0.945) as a whole per cent (95). Shares stored in single
// precision come back as 0.944999993; they still round as written.
export function percentOf(share: number): number {
  return Math.round(Number((share * 100).toFixed(4)));
}

// The hex colour field while it is edited: what it shows is what was typed
// (`draft`) until the field is left, when it shows the current colour again.
// A whole colour is stored as soon as it is typed.
export type HexFieldEvent = { type: string } | { leave: true };
export interface HexFieldStep {
  draft: string | null;
  store: Rgb | null;
}

export function hexFieldStep(event: HexFieldEvent): HexFieldStep {
  if ("leave" in event) return { draft: null, store: null };
  return { draft: event.type, store: parseHex(event.type) };
}

export function hexFieldText(draft: string | null, current: Rgb): string {
  return draft ?? toHex(current).toUpperCase();
}
