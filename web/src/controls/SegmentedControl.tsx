import { useId, useRef, type KeyboardEvent } from "react";
import { Icon } from "../icons/Icon";
import type { IconName } from "../icons/iconSet";
import { useMotion } from "./motionLater";
import { stepSegment } from "./segments";

export interface Segment {
  id: string;
  label: string;
  icon?: IconName;
}

export interface SegmentedControlProps {
  value: string;
  segments: readonly Segment[];
  onChange(id: string): void;
  label: string;
}

const PILL =
  "absolute inset-0 rounded-[9px] bg-(--color-surface) shadow-[0_1px_2px_rgba(0,0,0,0.08),0_0_0_0.5px_var(--color-border)]";

// The selected segment's pill; it slides between segments once the
// animation library is in (the first frame draws it still).
function Pill({ layoutId }: { layoutId: string }) {
  const m = useMotion();
  if (!m) return <span className={PILL} />;
  return <m.motion.span layoutId={layoutId} className={PILL} transition={{ type: "spring", stiffness: 400, damping: 32 }} />;
}

export function SegmentedControl({ value, segments, onChange, label }: SegmentedControlProps) {
  const pill = useId();
  const list = useRef<HTMLDivElement>(null);
  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    const ids = segments.map((s) => s.id);
    if (!ids.includes(value)) return;
    e.preventDefault();
    const next = stepSegment(ids, value, e.key);
    if (next === null) return;
    onChange(next);
    list.current?.querySelector<HTMLButtonElement>(`[data-segment="${CSS.escape(next)}"]`)?.focus();
  };
  // With no segment selected the first one keeps the strip reachable by Tab.
  const focusable = segments.some((s) => s.id === value) ? value : segments[0]?.id;
  return (
    <div
      ref={list}
      role="tablist"
      aria-label={label}
      onKeyDown={onKey}
      className="flex gap-0.5 rounded-[12px] border border-(--color-border) bg-(--color-surface-2) p-1"
    >
      {segments.map((s) => {
        const selected = s.id === value;
        return (
          <button
            key={s.id}
            type="button"
            role="tab"
            data-segment={s.id}
            aria-selected={selected}
            tabIndex={s.id === focusable ? 0 : -1}
            onClick={() => onChange(s.id)}
            className={`pc-focus relative flex flex-1 basis-0 items-center justify-center gap-1.5 rounded-[9px] px-3 py-1.5 text-[12px] font-medium ${
              selected ? "text-(--color-text)" : "text-(--color-text-secondary)"
            }`}
          >
            {selected && <Pill layoutId={pill} />}
            <span className="relative flex items-center gap-1.5">
              {s.icon && <Icon name={s.icon} size={13} />}
              {s.label}
            </span>
          </button>
        );
      })}
    </div>
  );
}
