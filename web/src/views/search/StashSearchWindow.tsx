import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { AnimatePresence, motion } from "motion/react";
import { currentWindow, startFileDrag } from "../../bridge";
import { startWindowDrag, WindowButtons, WindowFrame } from "../../controls";
import { Icon } from "../../icons/Icon";
import { fileTypeIcon } from "../../icons/fileTypeIcon";
import { useAppearanceSync, useThemeSync, type StartLook } from "../../stores/appearance";
import { useBackend, warnIgnored, type Backend } from "../../stores/backend";
import { useCommandQuery } from "../../stores/commandQuery";
import { useReducedMotionQuery } from "../../stores/reducedMotion";
import type { StashItem } from "../../types";
import {
  clampSelection,
  filterItems,
  followWindowFocus,
  formatCompactSize,
  itemPath,
  releaseItem,
  rowHover,
  searchKeyAction,
} from "./searchModel";

const DRAG_CLEAR_MS = 300;
const hide = () => void currentWindow().hide().catch(warnIgnored("hide"));
const NO_ITEMS: StashItem[] = [];

export interface StashSearchModel {
  items: StashItem[];
  filtered: StashItem[];
  query: string;
  setQuery(query: string): void;
  release(id: string): Promise<void>;
}

// The list as last fetched, at mount and after every stash change; a
// failure empties it.
export function useStashSearchModel(): StashSearchModel {
  const backend = useBackend();
  const { data } = useCommandQuery("get_stash_items", {}, { refreshOn: "stash-changed" });
  const items = Array.isArray(data) ? data : NO_ITEMS;
  const [query, setQuery] = useState("");
  const filtered = useMemo(() => filterItems(items, query), [items, query]);
  return { items, filtered, query, setQuery, release: (id) => releaseItem(backend, id) };
}

// Not awaited; a failure is not shown.
function openItem(backend: Backend, item: StashItem): void {
  const path = itemPath(item);
  if (path) backend.invoke("open_file_path", { path }).catch(warnIgnored("open_file_path"));
}

export function StashSearchWindow({ look }: { look?: StartLook } = {}) {
  const { t } = useTranslation();
  useThemeSync(look);
  useAppearanceSync(look);
  const reduced = useReducedMotionQuery();
  const backend = useBackend();
  const { filtered, query, setQuery, release } = useStashSearchModel();
  const [selectedIndex, setSelectedIndex] = useState(0);
  const [processingId, setProcessingId] = useState<string | null>(null);
  const rows = useRef(new Map<string, HTMLLIElement>());
  const field = useRef<HTMLInputElement>(null);
  const [hover] = useState(() => rowHover(setSelectedIndex));

  useEffect(() => setSelectedIndex(0), [query]);
  useEffect(() => setSelectedIndex((i) => clampSelection(i, filtered.length)), [filtered.length]);

  const selected = filtered[selectedIndex];
  useEffect(() => {
    if (selected) rows.current.get(selected.id)?.scrollIntoView({ block: "nearest" });
  }, [selected, selectedIndex]);

  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      hide();
    };
    window.addEventListener("keydown", onKey);
    const opened = () => {
      hover.reset();
      field.current?.focus({ preventScroll: true });
    };
    const stopFocus = followWindowFocus(backend, opened, hide);
    return () => {
      window.removeEventListener("keydown", onKey);
      stopFocus();
    };
  }, [backend]);

  const remove = (item: StashItem) => {
    setProcessingId(item.id);
    release(item.id)
      .catch(warnIgnored("release_stash_item"))
      .finally(() => setProcessingId(null));
  };

  const drag = (item: StashItem) => {
    const path = itemPath(item);
    if (!path) return;
    setProcessingId(item.id);
    startFileDrag([path], "")
      .catch(warnIgnored("start_drag"))
      .finally(() => setTimeout(() => setProcessingId(null), DRAG_CLEAR_MS));
  };

  const onFieldKey = (e: KeyboardEvent<HTMLInputElement>) => {
    const action = searchKeyAction(e.key, e.ctrlKey || e.metaKey, selectedIndex, filtered.length);
    if (!action) return;
    e.preventDefault();
    if ("select" in action) setSelectedIndex(action.select);
    else if ("open" in action) openItem(backend, filtered[action.open]);
    else remove(filtered[action.remove]);
  };

  const searching = query.trim() !== "";
  const rowMotion = reduced ? { duration: 0 } : { duration: 0.12 };
  return (
    <WindowFrame>
      <div data-view="search" className="flex h-full flex-col">
        <header className="flex items-center justify-between px-5 pt-4 pb-3" onMouseDown={startWindowDrag}>
          <div className="flex items-center gap-2 text-(--color-text)" onMouseDown={startWindowDrag}>
            <Icon name="search" size={14} />
            <span className="text-[13px] font-semibold" onMouseDown={startWindowDrag}>
              {t("search.title")}
            </span>
          </div>
          <WindowButtons minimizable={false} />
        </header>

        <div className="px-5 pb-3">
          <div
            data-search-box
            className="flex items-center gap-2.5 rounded-[12px] border border-(--color-border) bg-(--color-surface-2) px-3 py-2 focus-within:shadow-[0_0_0_2px_rgb(var(--accent-rgb,10_132_255)/0.4)]"
          >
            <span className="text-(--color-text-tertiary)">
              <Icon name="search" size={14} />
            </span>
            <input
              ref={field}
              autoFocus
              value={query}
              placeholder={t("search.placeholder")}
              aria-label={t("search.placeholder")}
              onChange={(e) => setQuery(e.target.value)}
              onKeyDown={onFieldKey}
              className="min-w-0 flex-1 bg-transparent text-[13px] text-(--color-text) outline-none placeholder:text-(--color-text-tertiary)"
            />
            {query !== "" && (
              <button
                type="button"
                aria-label={t("search.clear")}
                onClick={() => setQuery("")}
                className="pc-focus flex h-5 w-5 shrink-0 items-center justify-center rounded-full text-(--color-text-tertiary) hover:bg-(--color-surface-3)"
              >
                <Icon name="close" size={10} strokeWidth={2} />
              </button>
            )}
          </div>
          <div className="mt-2 flex items-center justify-between px-1">
            <span data-count className="text-label">
              {filtered.length} {t("search.items")}
            </span>
            <span className="flex items-center gap-2 text-[10.5px] text-(--color-text-tertiary)">
              <span>
                <kbd className="kbd mr-1">↵</kbd>
                {t("search.hintOpen")}
              </span>
              <span>
                <kbd className="kbd mr-1">Esc</kbd>
                {t("search.hintClose")}
              </span>
            </span>
          </div>
        </div>

        <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-3">
          {filtered.length === 0 ? (
            <div data-empty className="flex flex-col items-center gap-2 py-10 text-center">
              <div className="flex h-12 w-12 items-center justify-center rounded-full bg-(--color-surface-2) text-(--color-text-tertiary)">
                <Icon name={searching ? "search" : "dotsGrid"} size={22} />
              </div>
              <div className="text-body text-(--color-text)">
                {searching ? t("search.noResults") : t("search.emptyTitle")}
              </div>
              <div className="text-hint max-w-[240px]">
                {searching ? t("search.noResultsHint") : t("search.emptyHint")}
              </div>
            </div>
          ) : (
            <ul className="m-0 flex list-none flex-col gap-0.5 p-0">
              <AnimatePresence mode="popLayout" initial={false}>
                {filtered.map((item, index) => {
                  const on = index === selectedIndex;
                  const size = formatCompactSize(item.sizeBytes);
                  const busy = processingId === item.id;
                  return (
                    <motion.li
                      key={item.id}
                      layout={!reduced}
                      data-row={item.id}
                      aria-selected={on}
                      ref={(el) => {
                        if (el) rows.current.set(item.id, el);
                        else rows.current.delete(item.id);
                      }}
                      initial={{ opacity: 0, y: 2 }}
                      animate={{ opacity: 1, y: 0, scale: 1 }}
                      exit={{ opacity: 0, scale: 0.98 }}
                      transition={rowMotion}
                      onMouseMove={(e) => hover.move(index, e.screenX, e.screenY)}
                      onMouseLeave={() => hover.leave()}
                      onDoubleClick={() => openItem(backend, item)}
                      onMouseDown={(e) => {
                        if (e.button !== 0) return;
                        // The field keeps the focus, so typing goes on filtering.
                        e.preventDefault();
                        drag(item);
                      }}
                      className="group flex cursor-default items-center gap-3 rounded-[12px] px-2.5 py-2 transition-colors duration-150"
                      style={{ background: on ? "var(--color-surface-2)" : "transparent" }}
                    >
                      <div
                        className="flex h-9 w-9 shrink-0 items-center justify-center rounded-[10px] transition-colors duration-150"
                        style={
                          on
                            ? { background: "rgb(var(--accent-rgb, 10 132 255) / 0.16)", color: "var(--color-accent)" }
                            : { background: "var(--color-surface-2)", color: "var(--color-text-secondary)" }
                        }
                      >
                        <Icon name={fileTypeIcon(item.name)} size={18} />
                      </div>
                      <div className="min-w-0 flex-1">
                        <div className="truncate text-[13px] text-(--color-text)">{item.name}</div>
                        {item.sizeBytes > 0 && (
                          <div className="text-[11px] text-(--color-text-secondary)">{size}</div>
                        )}
                      </div>
                      <button
                        type="button"
                        aria-label={t("search.remove")}
                        disabled={busy}
                        onMouseDown={(e) => e.stopPropagation()}
                        onClick={(e) => {
                          e.stopPropagation();
                          remove(item);
                        }}
                        className={`pc-focus flex h-7 w-7 shrink-0 items-center justify-center rounded-full text-(--color-text-secondary) transition-[color,background-color,opacity] duration-150 hover:bg-(--color-danger-bg) hover:text-(--color-danger) ${
                          busy ? "opacity-0 group-hover:opacity-30" : "opacity-0 group-hover:opacity-100 focus-visible:opacity-100"
                        }`}
                      >
                        <Icon name="trash" size={14} />
                      </button>
                    </motion.li>
                  );
                })}
              </AnimatePresence>
            </ul>
          )}
        </div>
      </div>
    </WindowFrame>
  );
}
