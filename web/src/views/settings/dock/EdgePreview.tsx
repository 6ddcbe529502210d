import type { Edge } from "../../../types";
import { pillRect, SCREEN } from "./edgePreview";

// A small screen with the dock's pill on the given edge.
export function EdgePreview({ edge }: { edge: Edge }) {
  const pill = pillRect(edge);
  const thickness = Math.min(pill.width, pill.height);
  return (
    <svg
      role="img"
      aria-label={`Dock on ${edge} edge`}
      width={SCREEN.width}
      height={SCREEN.height}
      viewBox={`0 0 ${SCREEN.width} ${SCREEN.height}`}
      className="shrink-0"
    >
      <rect
        x={1}
        y={1}
        width={SCREEN.width - 2}
        height={SCREEN.height - 2}
        rx={SCREEN.radius}
        fill="var(--color-surface)"
        stroke="var(--color-border-strong)"
        strokeWidth={1}
      />
      <rect {...pill} rx={thickness / 2} fill="var(--color-accent)" />
    </svg>
  );
}
