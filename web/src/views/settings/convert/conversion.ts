// Conversion targets as the convert dialog and the preset editor show and edit them.

import { extensionOf } from "../../../icons/fileTypeIcon";
import type {
  ConversionEstimate,
  ConversionKind,
  DocumentFormat,
  ImageFormat,
  QuickConvertPreset,
  StashItem,
} from "../../../types";

export type ConvertClass = "image" | "document" | "unknown";

const IMAGE_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "webp", "bmp", "tif", "tiff"];
const DOCUMENT_EXTENSIONS = ["md", "markdown", "html", "htm", "txt", "text", "pdf"];

export function convertClassOf(item: Pick<StashItem, "name">): ConvertClass {
  const ext = extensionOf(item.name);
  if (IMAGE_EXTENSIONS.includes(ext)) return "image";
  if (DOCUMENT_EXTENSIONS.includes(ext)) return "document";
  return "unknown";
}

export const IMAGE_FORMATS: { value: ImageFormat; label: string }[] = [
  { value: "webp", label: "WebP" },
  { value: "jpeg", label: "JPEG" },
  { value: "png", label: "PNG" },
  { value: "gif", label: "GIF" },
];

export const DOCUMENT_FORMATS: { value: DocumentFormat; label: string }[] = [
  { value: "markdown", label: "Markdown" },
  { value: "html", label: "HTML" },
  { value: "plainText", label: "Plain text" },
];

export const PRESET_FORMATS = [...IMAGE_FORMATS, ...DOCUMENT_FORMATS];

export const IMAGE_CHIPS = ["png", "jpg", "jpeg", "gif", "webp", "bmp", "tiff"];
export const DOCUMENT_CHIPS = ["md", "markdown", "html", "htm", "txt", "pdf"];

export const DEFAULT_TARGET: ConversionKind = { type: "image", format: "webp", quality: 85, maxDimension: null };
export const RESIZE_DEFAULT_PX = 2048;

const isImageFormat = (f: string): f is ImageFormat => IMAGE_FORMATS.some((o) => o.value === f);

// A chosen format: image formats keep an image target's quality and size
// cap (or start at 85 and none), document formats make a document target.
export function withFormat(target: ConversionKind, format: string): ConversionKind {
  if (isImageFormat(format)) {
    return target.type === "image"
      ? { ...target, format }
      : { type: "image", format, quality: 85, maxDimension: null };
  }
  return { type: "document", format: format as DocumentFormat };
}

// A preset's format change; a change of family empties its extensions.
export function presetFormatChange(preset: QuickConvertPreset, format: string): Partial<QuickConvertPreset> {
  const kind = withFormat(preset.kind, format);
  return kind.type === preset.kind.type ? { kind } : { kind, sourceExtensions: [] };
}

export function withResize(target: ConversionKind, on: boolean): ConversionKind {
  if (target.type !== "image") return target;
  return { ...target, maxDimension: on ? RESIZE_DEFAULT_PX : null };
}

// The dialog offers image formats for an image target or an image item.
export function offersImageFormats(target: ConversionKind, firstClass: ConvertClass | null): boolean {
  return target.type === "image" || firstClass === "image";
}

export function formatBytes(n: number): string {
  if (n === 0) return "";
  if (n < 1024) return `${n} B`;
  if (n < 1048576) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1048576).toFixed(1)} MB`;
}

// "~1.2 MB (-38%)"; just the size when the item's size is unknown (0).
export function estimateText(estimate: ConversionEstimate | null): string {
  if (!estimate) return "";
  const { bytes, before } = estimate;
  if (before === 0) return formatBytes(bytes);
  const p = ((bytes - before) * 100) / before;
  const pct = p < 0 ? `-${Math.round(-p)}` : `+${Math.round(p)}`;
  return `~${formatBytes(bytes)} (${pct}%)`;
}

export function presetLabel(kind: ConversionKind): string {
  if (kind.type === "image") {
    if (kind.format === "webp") return `WebP ${kind.quality}%`;
    if (kind.format === "jpeg") return `JPEG ${kind.quality}%`;
    return kind.format === "png" ? "PNG" : "GIF";
  }
  return DOCUMENT_FORMATS.find((f) => f.value === kind.format)?.label ?? kind.format;
}

// The stored extensions as the chips read them: lower case, one leading "." off.
export function normaliseExtensions(list: readonly string[]): string[] {
  return list.map((e) => e.toLowerCase().replace(/^\./, ""));
}

export function toggleExtension(list: readonly string[], ext: string): string[] {
  const normal = normaliseExtensions(list);
  return normal.includes(ext) ? normal.filter((e) => e !== ext) : [...normal, ext];
}

// "preset-{ms}"; an id already held gets "-2", "-3", … appended.
export function newPresetId(nowMs: number, held: readonly QuickConvertPreset[]): string {
  const base = `preset-${nowMs}`;
  const ids = new Set(held.map((p) => p.id));
  if (!ids.has(base)) return base;
  let n = 2;
  while (ids.has(`${base}-${n}`)) n++;
  return `${base}-${n}`;
}

export function addPreset(presets: readonly QuickConvertPreset[], nowMs: number): QuickConvertPreset[] {
  const kind: ConversionKind = { ...DEFAULT_TARGET };
  return [...presets, { id: newPresetId(nowMs, presets), label: presetLabel(kind), kind, sourceExtensions: [] }];
}

export function changePreset(
  presets: readonly QuickConvertPreset[],
  id: string,
  change: Partial<QuickConvertPreset>,
): QuickConvertPreset[] {
  return presets.map((p) => (p.id === id ? { ...p, ...change } : p));
}

export function removePreset(presets: readonly QuickConvertPreset[], id: string): QuickConvertPreset[] {
  return presets.filter((p) => p.id !== id);
}

// The selection keeps the order ids joined it.
export function toggleSelected(selected: readonly string[], id: string): string[] {
  return selected.includes(id) ? selected.filter((s) => s !== id) : [...selected, id];
}
