import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Dropdown, SettingRow, SettingSection, Slider } from "../../../controls";
import { Icon } from "../../../icons/Icon";
import type { DropZonePrefs } from "../../../types";

export interface PillInteractionSectionProps {
  dropZone: DropZonePrefs;
  set<K extends keyof DropZonePrefs>(key: K, value: DropZonePrefs[K]): void;
}

// A disclosure, closed each time the tab is shown, over the tile hover settings.
export function PillInteractionSection({ dropZone, set }: PillInteractionSectionProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const modifiers = [
    { value: "shift", label: t("settings.modifierShift") },
    { value: "control", label: t("settings.modifierControl") },
    { value: "option", label: t("settings.modifierOption") },
    { value: "command", label: t("settings.modifierCommand") },
  ];
  return (
    <div className="flex flex-col gap-2">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="pc-focus flex w-full items-center justify-between gap-3 rounded-[12px] px-3 py-2 text-left hover:bg-(--color-surface-2)"
      >
        <span className="min-w-0">
          <span className="block text-[13px] font-medium text-(--color-text)">{t("settings.pillInteraction")}</span>
          <span className="block text-[11px] text-(--color-text-secondary)">{t("settings.pillInteractionHint")}</span>
        </span>
        <Icon
          name="chevron"
          size={16}
          className="shrink-0 text-(--color-text-secondary) transition-transform duration-[160ms]"
          style={{ transform: open ? "rotate(180deg)" : undefined }}
        />
      </button>
      {open && (
        <SettingSection>
          <SettingRow
            icon="sliders"
            label={t("settings.tooltipDelay")}
            hint={t("settings.tooltipDelayHint")}
            control={
              <Slider
                label={t("settings.tooltipDelay")}
                value={dropZone.tooltipDelayMs}
                min={0}
                max={1200}
                step={50}
                suffix="ms"
                onChange={(v) => set("tooltipDelayMs", v)}
              />
            }
          />
          <SettingRow
            icon="keyboard"
            label={t("settings.quicklookModifier")}
            hint={t("settings.quicklookModifierHint")}
            control={
              <Dropdown
                label={t("settings.quicklookModifier")}
                value={dropZone.quicklookModifier}
                options={[{ value: "none", label: t("settings.modifierNone") }, ...modifiers]}
                onChange={(v) => set("quicklookModifier", v as DropZonePrefs["quicklookModifier"])}
              />
            }
          />
          <SettingRow
            icon="keyboard"
            label={t("settings.multiSelectModifier")}
            hint={t("settings.multiSelectModifierHint")}
            control={
              <Dropdown
                label={t("settings.multiSelectModifier")}
                value={dropZone.multiSelectModifier}
                options={modifiers}
                onChange={(v) => set("multiSelectModifier", v as DropZonePrefs["multiSelectModifier"])}
              />
            }
          />
        </SettingSection>
      )}
    </div>
  );
}
