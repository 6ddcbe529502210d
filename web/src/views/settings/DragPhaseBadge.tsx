import { useTranslation } from "react-i18next";
import { useDragPhaseStore } from "../../stores/dragPhase";
import type { DragPhase } from "../../types";

const LOOK: Record<DragPhase, { key: string; background: string; dot: string; text: string }> = {
  idle: {
    key: "activation.idle",
    background: "var(--color-surface-2)",
    dot: "var(--color-text-tertiary)",
    text: "var(--color-text-secondary)",
  },
  dragging: { key: "activation.dragging", background: "rgba(255, 179, 64, 0.14)", dot: "#ffb340", text: "#a36200" },
  activated: { key: "activation.activated", background: "rgba(48, 209, 88, 0.14)", dot: "#30d158", text: "#108731" },
};

// The drag phase of the activation engine, as a coloured pill.
export function DragPhaseBadge() {
  const { t } = useTranslation();
  const phase = useDragPhaseStore((s) => s.dragPhase);
  const look = LOOK[phase];
  return (
    <span
      aria-live="polite"
      data-phase={phase}
      className="inline-flex items-center gap-1.5 rounded-full px-2 py-[3px] text-[10.5px] font-medium transition-colors duration-200"
      style={{ background: look.background, color: look.text }}
    >
      <span className="relative flex h-1.5 w-1.5">
        {phase !== "idle" && (
          <span
            className="absolute inset-0 rounded-full opacity-60"
            style={{ background: look.dot, animation: "pc-ping 1400ms cubic-bezier(0, 0, 0.2, 1) infinite" }}
          />
        )}
        <span className="relative h-1.5 w-1.5 rounded-full transition-colors duration-200" style={{ background: look.dot }} />
      </span>
      {t(look.key)}
    </span>
  );
}
