// The quick preview's plain parts: which item, which preview, the texts.

import { extensionOf } from "../../icons/fileTypeIcon";
import { failureText } from "../../stores/commandQuery";
import { subscribe, together, type Backend } from "../../stores/backend";
import { documentVisibility, type Visibility } from "../../stores/visibility";
import type { StashItem } from "../../types";

export const NOT_IN_STASH = "This item is no longer in the stash.";
export const TEXT_CAP_BYTES = 1048576;
export const NATIVE_TARGET_PX = 768;

// "#preview/{id}": the id is everything after the first "/".
export function itemIdFromFragment(hash: string): string | null {
  const fragment = hash.startsWith("#") ? hash.slice(1) : hash;
  if (!fragment.startsWith("preview")) return null;
  const slash = fragment.indexOf("/");
  if (slash < 0 || slash === fragment.length - 1) return null;
  return fragment.slice(slash + 1);
}

const HTML = new Set(["html", "htm"]);
const TEXT = new Set([
  "txt", "md", "markdown", "json", "toml", "yaml", "yml", "xml", "csv", "log", "rs", "ts", "tsx", "js", "jsx",
  "css", "scss", "py", "sh", "bat", "ps1", "cfg", "ini", "c", "cpp", "cc", "h", "hpp", "go", "java", "kt",
  "swift", "rb", "php", "sql",
]);
const NATIVE = new Set([
  "pdf", "doc", "ppt", "xls", "rtf", "pages", "key", "numbers", "mp4", "mov", "m4v", "avi", "mkv", "webm", "mp3",
  "m4a", "flac", "wav", "heic", "heif", "raw", "cr2", "nef", "tif", "tiff", "usdz", "obj", "stl",
]);

export type ExtensionClass = "html" | "text" | "native" | null;

export function extensionClass(name: string): ExtensionClass {
  const ext = extensionOf(name);
  if (HTML.has(ext)) return "html";
  if (TEXT.has(ext)) return "text";
  if (NATIVE.has(ext)) return "native";
  return null;
}

export type PreviewKind = "image" | "html" | "folder" | "native" | "text" | "file";

// First match wins.
export function choosePreview(item: StashItem): PreviewKind {
  const cls = extensionClass(item.name);
  if ((item.kind === "image" && item.preview) || item.preview?.startsWith("data:image/")) return "image";
  if (cls === "html" && item.stagedPath) return "html";
  if (item.kind === "folder") return "folder";
  if (item.stagedPath && cls === "native") return "native";
  if (item.kind === "text" || cls === "text") return "text";
  return "file";
}

const UNITS = ["B", "KB", "MB", "GB", "TB"];

export function formatFileSize(bytes: number): string {
  if (!(bytes > 0)) return "0 B";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${UNITS[unit]}`;
}

export const FOLDER_TYPE = "Folder";

// The type a person reads: "Folder" for a folder, else the MIME type.
export function itemTypeText(item: StashItem): string | null {
  return item.kind === "folder" ? FOLDER_TYPE : item.mimeType;
}

// Footer, left side.
export function itemDetails(item: StashItem | null): string {
  if (!item) return "";
  const parts: string[] = [];
  const type = itemTypeText(item);
  if (type) parts.push(type);
  if (item.sizeBytes > 0) parts.push(formatFileSize(item.sizeBytes));
  return parts.join(" · ");
}

// A stored excerpt shown in place of the file's text carries the ending mark.
export function excerptText(preview: string | null): string {
  return preview ? `${preview}\n\n…` : "";
}

export interface PreviewState {
  itemId: string | null;
  item: StashItem | null;
  message: string | null;
}

export interface PreviewTracker {
  state(): PreviewState;
  // A "quick-preview-show" payload or a new fragment's id.
  show(id: unknown): void;
  stop(): void;
}

// Follows one item id through "quick-preview-show" and every stash change
// while the page is shown; a hidden window reads no list, and the list is
// asked again once it is shown. Each fetch of the list is dropped when the id
// changed before it answered.
export function startPreviewTracker(
  backend: Backend,
  initialId: string | null,
  onChange: (state: PreviewState) => void,
  visibility: Visibility = documentVisibility,
): PreviewTracker {
  let state: PreviewState = { itemId: null, item: null, message: null };
  let fetchSeq = 0;
  let stopped = false;
  // The list may have changed since it was last read.
  let stale = false;
  let reading: (() => void) | null = null;
  const set = (patch: Partial<PreviewState>) => {
    state = { ...state, ...patch };
    if (!stopped) onChange(state);
  };
  const found = (list: StashItem[]) => {
    const item = Array.isArray(list) ? list.find((i) => i.id === state.itemId) : undefined;
    set(item ? { item, message: null } : { item: null, message: NOT_IN_STASH });
  };
  const fetch = () => {
    const seq = ++fetchSeq;
    stale = false;
    backend.invoke("get_stash_items").then(
      (list) => !stopped && seq === fetchSeq && found(list),
      (error) => !stopped && seq === fetchSeq && set({ message: failureText(error) }),
    );
  };
  const select = (id: string) => {
    if (id === state.itemId && !stale) return;
    set({ itemId: id });
    fetch();
  };
  const show = (id: unknown) => {
    if (typeof id === "string" && id !== "") select(id);
  };
  // A change's list is newer than the answer of a fetch asked before it.
  const read = () =>
    subscribe(backend, "stash-changed", (list) => {
      if (state.itemId === null) return;
      ++fetchSeq;
      found(list);
    });
  const follow = () => {
    if (stopped) return;
    if (visibility.visible()) {
      reading ??= read();
      if (stale && state.itemId !== null) fetch();
    } else if (reading) {
      reading();
      reading = null;
      stale = true;
    }
  };
  // Read from the start: a window made hidden shows itself once drawn.
  reading = read();
  const stop = together(
    subscribe(backend, "quick-preview-show", show),
    visibility.onChange(follow),
    () => {
      stopped = true;
      reading?.();
      reading = null;
    },
  );
  if (initialId) select(initialId);
  return { state: () => state, show, stop };
}
