import { useEffect, useRef, useState, type ReactNode } from "react";
import { PresenceDiv, type PresenceMotion } from "../../../controls/PresenceDiv";
import { useDismiss } from "../../../controls/useDismiss";
import { Icon } from "../../../icons/Icon";
import type { Rgb } from "../../../types";
import { hexFieldStep, hexFieldText, parseHex, sameRgb, toHex, type HexFieldEvent } from "./format";

export interface Swatch {
  id: string;
  label: string;
  rgb: Rgb;
}

const css = ([r, g, b]: Rgb) => `rgb(${r} ${g} ${b})`;
const ACCENT_TINT = "rgb(var(--accent-rgb, 10 132 255) / 0.14)";
const POPOVER_MOTION: PresenceMotion = {
  initial: { opacity: 0, y: -4 },
  animate: { opacity: 1, y: 0 },
  exit: { opacity: 0, y: -4 },
  transition: { duration: 0.14 },
};

// A round colour; selected: a ring of the card colour, one of its own
// colour outside it, and a white check.
export function ColourDot({ rgb, size, selected, ring }: { rgb: Rgb; size: number; selected: boolean; ring: string }) {
  return (
    <span
      className="flex shrink-0 items-center justify-center rounded-full text-white transition-shadow duration-[120ms]"
      style={{
        width: size,
        height: size,
        background: css(rgb),
        boxShadow: selected ? `0 0 0 2px var(${ring}), 0 0 0 3.5px ${css(rgb)}` : "inset 0 0 0 0.5px rgba(0,0,0,0.12)",
      }}
    >
      {selected && <Icon name="check" size={Math.round(size * 0.6)} strokeWidth={2.5} />}
    </span>
  );
}

export interface ColourPickerProps {
  value: Rgb | null;
  onChange(value: Rgb | null): void;
  presets: readonly Swatch[];
  // The colour shown while the value is null.
  fallback: Rgb;
  // The button that stores null, given whether it is pressed.
  nullButton(pressed: boolean): ReactNode;
  customLabel: string;
  pickLabel: string;
  hexLabel: string;
  ring: "--color-card" | "--color-card-base";
}

export function ColourPicker(props: ColourPickerProps) {
  const { value, onChange, presets, fallback, customLabel, pickLabel, hexLabel, ring } = props;
  const [open, setOpen] = useState(false);
  const customButton = useRef<HTMLButtonElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const colourInput = useRef<HTMLInputElement>(null);
  const shown = value ?? fallback;
  const custom = value !== null && !presets.some((p) => sameRgb(p.rgb, value));

  // What is typed into the hex field, kept until it is left.
  const [draft, setDraft] = useState<string | null>(null);

  useDismiss(open, [customButton, popover], () => setOpen(false));
  // A popover closed with the field focused takes no blur: forget the draft.
  useEffect(() => {
    if (!open) setDraft(null);
  }, [open]);

  // Only a whole colour is stored.
  const edit = (text: string) => {
    const rgb = parseHex(text);
    if (rgb) onChange(rgb);
  };
  const hexEdit = (event: HexFieldEvent) => {
    const step = hexFieldStep(event);
    setDraft(step.draft);
    if (step.store) onChange(step.store);
  };

  return (
    <div className="flex flex-col items-end gap-2">
      <div className="flex items-center gap-1.5">
        {presets.map((p) => {
          const selected = sameRgb(p.rgb, value);
          return (
            <button
              key={p.id}
              type="button"
              aria-label={p.label}
              aria-pressed={selected}
              onClick={() => onChange(p.rgb)}
              className="pc-focus flex h-7 w-7 items-center justify-center rounded-full transition-transform duration-150 hover:scale-110"
            >
              <ColourDot rgb={p.rgb} size={20} selected={selected} ring={ring} />
            </button>
          );
        })}
        <span className="mx-1 h-5 w-px bg-(--color-border)" />
        {props.nullButton(value === null)}
        <button
          ref={customButton}
          type="button"
          aria-label={customLabel}
          title={customLabel}
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className="pc-focus flex h-8 w-8 items-center justify-center rounded-[10px]"
          style={{ background: custom ? ACCENT_TINT : "var(--color-surface-2)" }}
        >
          {custom && value ? (
            <ColourDot rgb={value} size={14} selected={false} ring={ring} />
          ) : (
            <Icon name="sparkle" size={13} className="text-(--color-text-secondary)" />
          )}
        </button>
      </div>
      <PresenceDiv
        shown={open}
        ref={popover}
        className="material-popover flex items-center gap-2 rounded-[12px] px-2.5 py-2"
        motion={POPOVER_MOTION}
      >
            {/* The native input is not reached by Tab in this engine; the button is, and opens it. */}
            <span className="relative flex h-8 w-8 shrink-0">
              <button
                type="button"
                aria-label={pickLabel}
                onClick={() => colourInput.current?.click()}
                className="pc-focus h-8 w-8 rounded-full shadow-[inset_0_0_0_0.5px_rgba(0,0,0,0.12)]"
                style={{ background: css(shown) }}
              />
              <input
                ref={colourInput}
                type="color"
                tabIndex={-1}
                aria-hidden="true"
                value={toHex(shown)}
                onChange={(e) => edit(e.currentTarget.value)}
                className="pointer-events-none absolute inset-0 h-full w-full opacity-0"
              />
            </span>
            <input
              type="text"
              aria-label={hexLabel}
              value={hexFieldText(draft, shown)}
              maxLength={7}
              spellCheck={false}
              autoComplete="off"
              onChange={(e) => hexEdit({ type: e.currentTarget.value })}
              onBlur={() => hexEdit({ leave: true })}
              className="text-mono w-[86px] rounded-[8px] border border-(--color-border) bg-(--color-surface-2) px-2 py-1 text-[12px] text-(--color-text)"
            />
      </PresenceDiv>
    </div>
  );
}

export function NullButtonFrame({
  pressed,
  onClick,
  ariaLabel,
  children,
}: {
  pressed: boolean;
  onClick(): void;
  ariaLabel?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={ariaLabel}
      aria-pressed={pressed}
      onClick={onClick}
      className="pc-focus flex items-center gap-1.5 rounded-[10px] border border-(--color-border) px-2 py-1.5 text-[12px] font-medium"
      style={
        pressed
          ? { color: "var(--color-accent)", background: ACCENT_TINT }
          : { color: "var(--color-text)", background: "var(--color-surface-2)" }
      }
    >
      {children}
    </button>
  );
}
