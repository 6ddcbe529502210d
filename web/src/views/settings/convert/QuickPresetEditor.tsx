import { useTranslation } from "react-i18next";
import { Dropdown } from "../../../controls";
import { Icon } from "../../../icons/Icon";
import type { ConversionKind, QuickConvertPreset } from "../../../types";
import {
  DOCUMENT_CHIPS,
  IMAGE_CHIPS,
  normaliseExtensions,
  PRESET_FORMATS,
  presetFormatChange,
  toggleExtension,
} from "./conversion";
import { ImageTargetRows } from "./ImageTargetRows";

type Change = (change: Partial<QuickConvertPreset>) => void;

export function PresetFormatPicker({ preset, onChange }: { preset: QuickConvertPreset; onChange: Change }) {
  const { t } = useTranslation();
  return (
    <Dropdown
      label={t("convert.format")}
      value={preset.kind.format}
      options={PRESET_FORMATS}
      onChange={(v) => onChange(presetFormatChange(preset, v))}
    />
  );
}

export function PresetExtensionChips({ preset, onChange }: { preset: QuickConvertPreset; onChange: Change }) {
  const chips = preset.kind.type === "image" ? IMAGE_CHIPS : DOCUMENT_CHIPS;
  const list = normaliseExtensions(preset.sourceExtensions);
  const chip = (pressed: boolean) =>
    `pc-focus rounded-[8px] border px-2 py-0.5 text-[11px] font-medium ${
      pressed
        ? "border-transparent bg-[rgb(var(--accent-rgb,10_132_255)/0.14)] text-(--color-accent)"
        : "border-(--color-border) bg-(--color-surface-2) text-(--color-text-secondary) hover:text-(--color-text)"
    }`;
  return (
    <div className="flex flex-wrap items-center gap-1.5">
      <span className="mr-1 text-[11px] text-(--color-text-secondary)">Applies to</span>
      <button type="button" aria-pressed={list.length === 0} className={chip(list.length === 0)} onClick={() => onChange({ sourceExtensions: [] })}>
        All
      </button>
      {chips.map((ext) => (
        <button
          key={ext}
          type="button"
          aria-pressed={list.includes(ext)}
          className={chip(list.includes(ext))}
          onClick={() => onChange({ sourceExtensions: toggleExtension(preset.sourceExtensions, ext) })}
        >
          {ext.toUpperCase()}
        </button>
      ))}
    </div>
  );
}

const PRESET_IMAGE_TEXTS = {
  quality: "Quality",
  webpHint: "WebP currently encodes losslessly -- the slider has no effect.",
  resize: "Resize",
  maxDimension: "Max dimension",
};

export function PresetImageOptions({ kind, onChange }: { kind: ConversionKind; onChange(kind: ConversionKind): void }) {
  if (kind.type !== "image") return null;
  return (
    <div className="flex flex-col">
      <ImageTargetRows kind={kind} onChange={onChange} texts={PRESET_IMAGE_TEXTS} />
    </div>
  );
}

export interface QuickPresetEditorProps {
  preset: QuickConvertPreset;
  onChange: Change;
  onRemove(): void;
}

export function QuickPresetEditor({ preset, onChange, onRemove }: QuickPresetEditorProps) {
  return (
    <div className="flex flex-col gap-2 rounded-[10px] bg-(--color-surface) p-3" data-preset={preset.id}>
      <div className="flex items-center gap-2">
        <input
          type="text"
          aria-label="Label"
          placeholder="Label"
          value={preset.label}
          onChange={(e) => onChange({ label: e.currentTarget.value })}
          className="min-w-0 flex-1 rounded-[8px] border border-(--color-border) bg-(--color-surface-2) px-2 py-1 text-[12px] text-(--color-text)"
        />
        <PresetFormatPicker preset={preset} onChange={onChange} />
        <button
          type="button"
          aria-label="Remove"
          onClick={onRemove}
          className="pc-focus flex h-6 w-6 shrink-0 items-center justify-center rounded-full text-(--color-text-secondary) hover:bg-(--color-danger-bg) hover:text-(--color-danger)"
        >
          <Icon name="trash" size={12} />
        </button>
      </div>
      <PresetExtensionChips preset={preset} onChange={onChange} />
      <PresetImageOptions kind={preset.kind} onChange={(kind) => onChange({ kind })} />
    </div>
  );
}
