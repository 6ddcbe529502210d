import type { Edge } from "../../../types";

export const SCREEN = { width: 64, height: 40, radius: 5 };
const THICK = 5;
const GAP = 4;

export interface PillRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// The pill on a 64 × 40 screen: 5 thick, 4 from the chosen edge.
export function pillRect(edge: Edge): PillRect {
  const { width: w, height: h } = SCREEN;
  switch (edge) {
    case "top":
      return { x: 0.24 * w, y: GAP, width: 0.52 * w, height: THICK };
    case "bottom":
      return { x: 0.24 * w, y: h - GAP - THICK, width: 0.52 * w, height: THICK };
    case "left":
      return { x: GAP, y: 0.28 * h, width: THICK, height: 0.44 * h };
    case "right":
      return { x: w - GAP - THICK, y: 0.28 * h, width: THICK, height: 0.44 * h };
  }
}
