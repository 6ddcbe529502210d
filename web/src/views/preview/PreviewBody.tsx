import type { ReactNode } from "react";
import { Icon } from "../../icons/Icon";
import { useCommandQuery, type CommandQuery } from "../../stores/commandQuery";
import type { StashItem } from "../../types";
import {
  NATIVE_TARGET_PX,
  TEXT_CAP_BYTES,
  choosePreview,
  excerptText,
  formatFileSize,
  itemTypeText,
} from "./previewModel";

type Fetched<T> = { value: T; failed: false } | { failed: true };

// A query's outcome for the panels: null while it runs. New arguments start
// it again (a new item remounts the panel, see PreviewBody); the answer of an
// older run is dropped.
function fetched<T>(query: CommandQuery<T>): Fetched<T> | null {
  if (query.loading) return null;
  if (query.error !== null || query.data === null) return { failed: true };
  return { value: query.data, failed: false };
}

function useStagedText(path: string): Fetched<string> | null {
  return fetched(useCommandQuery("read_stash_text", { path, maxBytes: TEXT_CAP_BYTES }));
}

export function LoadingPanel() {
  return (
    <div data-preview="loading" className="flex h-full items-center justify-center text-[12px] text-(--color-text-tertiary)">
      Loading…
    </div>
  );
}

export function MessagePanel({ message }: { message: string }) {
  return (
    <div
      data-preview="message"
      className="flex h-full flex-col items-center justify-center gap-2 text-center text-[12px] text-(--color-text-secondary)"
    >
      <Icon name="bolt" size={20} />
      <span>{message}</span>
    </div>
  );
}

export function ImagePreview({ src, alt }: { src: string; alt: string }) {
  return (
    <div data-preview="image" className="flex h-full w-full items-center justify-center">
      <img
        src={src}
        alt={alt}
        draggable={false}
        className="max-h-full max-w-full rounded-[10px] object-contain select-none"
        style={{ boxShadow: "0 6px 24px rgba(0,0,0,0.18)" }}
      />
    </div>
  );
}

function TextBlock({ text }: { text: string }) {
  return (
    <pre
      data-preview="text"
      className="m-0 h-full w-full overflow-auto rounded-[10px] bg-(--color-surface) p-4 text-[12px] leading-[1.55] whitespace-pre-wrap text-(--color-text)"
      style={{
        fontFamily: "ui-monospace, SFMono-Regular, Menlo, Consolas, 'Liberation Mono', monospace",
        overflowWrap: "anywhere",
      }}
    >
      {text}
    </pre>
  );
}

function Card({ item, folder }: { item: StashItem; folder: boolean }) {
  const kind = itemTypeText(item) || "Unknown type";
  return (
    <div data-preview={folder ? "folder" : "file"} className="flex h-full flex-col items-center justify-center gap-3">
      <div
        className="flex h-16 w-16 items-center justify-center rounded-[14px]"
        style={
          folder
            ? { background: "rgb(var(--accent-rgb, 10 132 255) / 0.14)", color: "var(--color-accent)" }
            : { background: "var(--color-surface-2)", color: "var(--color-text-secondary)" }
        }
      >
        <Icon name="image" size={28} strokeWidth={1.4} />
      </div>
      <div className="text-center">
        <div className="text-[14px] font-semibold text-(--color-text)">{item.name}</div>
        <div data-card-kind className="mt-1 text-[12px] text-(--color-text-secondary)">
          {kind} · {formatFileSize(item.sizeBytes)}
        </div>
      </div>
      {folder && (
        <p className="m-0 max-w-[320px] text-center text-[11px] text-(--color-text-tertiary)">
          Drag this tile back out of the dock to drop the folder elsewhere.
        </p>
      )}
    </div>
  );
}

export const FolderCard = ({ item }: { item: StashItem }) => <Card item={item} folder />;
export const FileCard = ({ item }: { item: StashItem }) => <Card item={item} folder={false} />;

export function NativeRenderingPreview({ item, path }: { item: StashItem; path: string }) {
  const got = fetched(useCommandQuery("get_native_preview_data_uri", { path, targetPx: NATIVE_TARGET_PX }));
  if (!got) return <LoadingPanel />;
  return got.failed ? <FileCard item={item} /> : <ImagePreview src={got.value} alt={item.name} />;
}

// The page's text in a frame without any sandbox allowance: no scripts,
// forms, pop-ups or navigation, and an opaque origin.
export function HtmlPreview({ item, path }: { item: StashItem; path: string }) {
  const got = useStagedText(path);
  if (!got) return <LoadingPanel />;
  if (got.failed) return item.preview ? <TextBlock text={item.preview} /> : <FileCard item={item} />;
  return (
    <iframe
      data-preview="html"
      sandbox=""
      srcDoc={got.value}
      title={item.name}
      className="h-full w-full rounded-[10px] border-0 bg-white"
    />
  );
}

export function TextPreview({ item }: { item: StashItem }) {
  const path = item.stagedPath;
  if (!path) return <TextBlock text={excerptText(item.preview)} />;
  // A new preview text starts the read again.
  return <StagedTextPreview key={item.preview ?? ""} item={item} path={path} />;
}

function StagedTextPreview({ item, path }: { item: StashItem; path: string }) {
  const got = useStagedText(path);
  if (!got) return <LoadingPanel />;
  return <TextBlock text={got.failed ? excerptText(item.preview) : got.value} />;
}

// Each item gets panels of its own, so a read for another item starts afresh.
export function PreviewBody({ item }: { item: StashItem }): ReactNode {
  const path = item.stagedPath ?? "";
  switch (choosePreview(item)) {
    case "image":
      return <ImagePreview src={item.preview ?? ""} alt={item.name} />;
    case "html":
      return <HtmlPreview key={item.id} item={item} path={path} />;
    case "folder":
      return <FolderCard item={item} />;
    case "native":
      return <NativeRenderingPreview key={item.id} item={item} path={path} />;
    case "text":
      return <TextPreview key={item.id} item={item} />;
    case "file":
      return <FileCard item={item} />;
  }
}
