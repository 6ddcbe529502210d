import { SettingRow, Slider, Switch } from "../../../controls";
import type { ConversionKind } from "../../../types";
import { withResize } from "./conversion";

export interface ImageTargetTexts {
  quality: string;
  webpHint: string;
  resize: string;
  resizeHint?: string;
  maxDimension: string;
}

type ImageKind = Extract<ConversionKind, { type: "image" }>;

// Quality (JPEG; shown disabled for WebP), resize and the size cap of an image target.
export function ImageTargetRows({
  kind,
  onChange,
  texts,
}: {
  kind: ImageKind;
  onChange(kind: ConversionKind): void;
  texts: ImageTargetTexts;
}) {
  const webp = kind.format === "webp";
  return (
    <>
      {(webp || kind.format === "jpeg") && (
        <SettingRow
          label={texts.quality}
          hint={webp ? texts.webpHint : undefined}
          control={
            <Slider
              label={texts.quality}
              value={kind.quality}
              min={1}
              max={100}
              suffix="%"
              disabled={webp}
              onChange={(v) => onChange({ ...kind, quality: v })}
            />
          }
        />
      )}
      <SettingRow
        label={texts.resize}
        hint={texts.resizeHint}
        control={
          <Switch
            label={texts.resize}
            checked={kind.maxDimension !== null}
            onChange={(on) => onChange(withResize(kind, on))}
          />
        }
      />
      {kind.maxDimension !== null && (
        <SettingRow
          label={texts.maxDimension}
          control={
            <Slider
              label={texts.maxDimension}
              value={kind.maxDimension}
              min={256}
              max={8192}
              step={64}
              suffix="px"
              onChange={(v) => onChange({ ...kind, maxDimension: v })}
            />
          }
        />
      )}
    </>
  );
}
