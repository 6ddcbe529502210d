import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Icon } from "../../../icons/Icon";
import { askSystemAccent, DEFAULT_ACCENT, knownSystemAccent, sameRgb } from "../../../stores/appearance";
import { afterFirstView } from "../firstView";
import { useBackend } from "../../../stores/backend";
import type { Rgb } from "../../../types";
import { ColourDot, ColourPicker, NullButtonFrame, type Swatch } from "./ColourPicker";

export const ACCENT_PRESETS: Swatch[] = [
  { id: "blue", label: "Blue", rgb: [10, 132, 255] },
  { id: "purple", label: "Purple", rgb: [175, 82, 222] },
  { id: "pink", label: "Pink", rgb: [255, 55, 95] },
  { id: "orange", label: "Orange", rgb: [255, 159, 10] },
  { id: "green", label: "Green", rgb: [48, 209, 88] },
];

export const TINT_PRESETS: Swatch[] = [
  { id: "warm", label: "Warm", rgb: [255, 170, 120] },
  { id: "rose", label: "Rose", rgb: [255, 140, 160] },
  { id: "lilac", label: "Lilac", rgb: [200, 160, 235] },
  { id: "mint", label: "Mint", rgb: [120, 220, 180] },
  { id: "sky", label: "Sky", rgb: [120, 190, 240] },
];

const NO_TINT_SHOWN: Rgb = [128, 128, 128];

interface PickerProps {
  value: Rgb | null;
  onChange(value: Rgb | null): void;
}

// Presets, the system accent (null) or a custom colour.
export function AccentPicker({ value, onChange }: PickerProps) {
  const { t } = useTranslation();
  // What the page asked at load, asked again (once the window's first view
  // is shown) in case it changed since.
  const [system, setSystem] = useState<Rgb>(() => knownSystemAccent() ?? DEFAULT_ACCENT);
  const backend = useBackend();
  useEffect(() => {
    let live = true;
    const cancel = afterFirstView(() => {
      void askSystemAccent(backend).then((rgb) => {
        if (live && rgb) setSystem((shown) => (sameRgb(shown, rgb) ? shown : rgb));
      });
    });
    return () => {
      live = false;
      cancel();
    };
  }, []);
  return (
    <ColourPicker
      value={value}
      onChange={onChange}
      presets={ACCENT_PRESETS}
      fallback={system}
      ring="--color-card"
      customLabel={t("settings.accent.custom")}
      pickLabel={t("settings.accent.pick")}
      hexLabel={t("settings.accent.hex")}
      nullButton={(pressed) => (
        <NullButtonFrame pressed={pressed} onClick={() => onChange(null)} ariaLabel={t("settings.accent.followSystem")}>
          <ColourDot rgb={system} size={12} selected={false} ring="--color-card" />
          {t("settings.accent.system")}
        </NullButtonFrame>
      )}
    />
  );
}

// Presets, no tint (null) or a custom colour.
export function TintPicker({ value, onChange }: PickerProps) {
  const { t } = useTranslation();
  return (
    <ColourPicker
      value={value}
      onChange={onChange}
      presets={TINT_PRESETS}
      fallback={NO_TINT_SHOWN}
      ring="--color-card-base"
      customLabel={t("settings.tint.custom")}
      pickLabel={t("settings.tint.pick")}
      hexLabel={t("settings.tint.hex")}
      nullButton={(pressed) => (
        <NullButtonFrame pressed={pressed} onClick={() => onChange(null)}>
          <span
            className="flex h-3.5 w-3.5 items-center justify-center rounded-full border border-(--color-border) text-(--color-text-secondary)"
            style={{ background: "linear-gradient(135deg, var(--color-surface-2), var(--color-surface-3))" }}
          >
            {pressed && <Icon name="check" size={9} strokeWidth={2.5} />}
          </span>
          {t("settings.tint.none")}
        </NullButtonFrame>
      )}
    />
  );
}
