import { useEffect, useRef, useState } from "react";
import { currentWindow } from "../../bridge";
import { startWindowDrag } from "../../controls";
import { Icon } from "../../icons/Icon";
import { useAppearanceSync, useThemeSync, type StartLook } from "../../stores/appearance";
import { useBackend, warnIgnored } from "../../stores/backend";
import { LoadingPanel, MessagePanel, PreviewBody } from "./PreviewBody";
import { itemDetails, itemIdFromFragment, startPreviewTracker, type PreviewState } from "./previewModel";

const hide = () => void currentWindow().hide().catch(warnIgnored("hide"));

export function QuickPreviewWindow({ look }: { look?: StartLook } = {}) {
  useThemeSync(look);
  useAppearanceSync(look);
  const root = useRef<HTMLDivElement>(null);
  const [{ item, message }, setState] = useState<PreviewState>({ itemId: null, item: null, message: null });
  const backend = useBackend();

  useEffect(() => {
    const tracker = startPreviewTracker(backend, itemIdFromFragment(window.location.hash), setState);
    const onHash = () => tracker.show(itemIdFromFragment(window.location.hash));
    window.addEventListener("hashchange", onHash);
    return () => {
      window.removeEventListener("hashchange", onHash);
      tracker.stop();
    };
  }, [backend]);

  useEffect(() => {
    root.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" && e.key !== " ") return;
      e.preventDefault();
      hide();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  const title = item?.name ?? (message ? "Preview unavailable" : "Loading…");
  return (
    <div
      ref={root}
      tabIndex={-1}
      data-view="preview"
      className="material-card flex h-full flex-col overflow-hidden rounded-[16px] outline-none"
      onMouseDown={startWindowDrag}
    >
      <header
        className="flex items-center justify-between gap-3 border-b border-(--color-border) px-4 py-3"
        onMouseDown={startWindowDrag}
      >
        <div className="flex min-w-0 items-center gap-2 text-(--color-text)">
          <Icon name="image" size={14} strokeWidth={1.6} />
          <span data-preview-title className="truncate text-[13px] font-semibold">
            {title}
          </span>
        </div>
        <button
          type="button"
          aria-label="Close preview"
          className="pc-focus flex h-6 w-6 shrink-0 items-center justify-center rounded-full text-(--color-text-secondary) transition-colors duration-150 hover:bg-(--color-surface-2) hover:text-(--color-text)"
          onMouseDown={(e) => e.stopPropagation()}
          onClick={hide}
        >
          <Icon name="close" size={14} />
        </button>
      </header>
      <main className="min-h-0 flex-1 overflow-hidden p-4">
        {message ? <MessagePanel message={message} /> : item ? <PreviewBody item={item} /> : <LoadingPanel />}
      </main>
      <footer className="flex items-center justify-between gap-3 border-t border-(--color-border) px-4 py-2.5 text-[11px] text-(--color-text-tertiary)">
        <span data-preview-details className="truncate">
          {itemDetails(item)}
        </span>
        <span className="shrink-0">Press Esc or Space to close</span>
      </footer>
    </div>
  );
}
