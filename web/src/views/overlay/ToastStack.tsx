import { useEffect, useRef } from "react";
import { AnimatePresence, motion } from "motion/react";
import { currentWindow } from "../../bridge";
import { Icon } from "../../icons/Icon";
import type { IconName } from "../../icons/iconSet";
import { useBackend, warnIgnored } from "../../stores/backend";
import {
  progressShare,
  selectToastCount,
  startClickThrough,
  startToastFeed,
  useToastStore,
  type Toast,
} from "../../stores/toasts";
import { followShape } from "./toastShape";

const BADGE: Record<Toast["kind"], { icon: IconName; colour: string }> = {
  info: { icon: "sparkle", colour: "var(--color-accent)" },
  warn: { icon: "bolt", colour: "#ffb340" },
  error: { icon: "trash", colour: "var(--color-danger)" },
};

const SPRING = { type: "spring", stiffness: 380, damping: 32 } as const;

function Badge({ toast }: { toast: Toast }) {
  if (toast.type === "progress" && !toast.done) {
    return (
      <span className="mt-0.5 flex h-5 w-5 shrink-0 items-center justify-center text-(--color-accent)">
        <span className="pc-spinner h-3! w-3!" />
      </span>
    );
  }
  const { icon, colour } = BADGE[toast.kind];
  return (
    <span
      className="mt-0.5 flex h-5 w-5 shrink-0 items-center justify-center rounded-full"
      style={{ color: colour, background: `color-mix(in srgb, ${colour}, transparent 86%)` }}
      data-badge={toast.kind}
    >
      <Icon name={icon} size={12} strokeWidth={2} />
    </span>
  );
}

function ToastBody({ toast }: { toast: Toast }) {
  return (
    <div className="min-w-0 flex-1">
      <div className="text-[12.5px] leading-[1.375] font-semibold text-(--color-text)" data-toast-title>
        {toast.title}
      </div>
      {toast.type === "simple" && toast.message && <div className="text-hint mt-0.5">{toast.message}</div>}
      {toast.type === "progress" && !toast.done && (
        <>
          <div className="text-hint min-h-[1.4em] truncate">{toast.currentName}</div>
          <div className="mt-1.5 h-[3px] w-full overflow-hidden rounded-full bg-(--color-surface-3)">
            <motion.div
              className="h-full rounded-full bg-(--color-accent)"
              initial={false}
              animate={{ width: `${progressShare(toast.completed, toast.total)}%` }}
              transition={{ type: "spring", stiffness: 200, damping: 28 }}
            />
          </div>
        </>
      )}
    </div>
  );
}

function dismiss(id: string) {
  const store = useToastStore.getState();
  store.set(store.toasts.filter((t) => t.id !== id));
}

// The column of toasts at the window's top right, newest on top.
export function ToastStack() {
  const backend = useBackend();
  const toasts = useToastStore((s) => s.toasts);
  const column = useRef<HTMLDivElement>(null);
  const shape = useRef<ReturnType<typeof followShape> | null>(null);

  // The window shows (and takes clicks) only where its toasts are.
  useEffect(() => {
    const win = currentWindow();
    const follow = followShape(
      () => Array.from(column.current?.querySelectorAll("[data-toast]") ?? []),
      (rects) => void win.setShape(rects).catch(warnIgnored("set_shape")),
    );
    shape.current = follow;
    follow.wake();
    return () => {
      follow.stop();
      shape.current = null;
    };
  }, []);
  useEffect(() => shape.current?.wake(), [toasts]);

  useEffect(() => {
    const store = useToastStore;
    const stopFeed = startToastFeed(backend, {
      get: () => store.getState().toasts,
      set: (list) => store.getState().set(list),
    });
    const win = currentWindow();
    const stopClicks = startClickThrough(
      (onChange) => store.subscribe((s) => onChange(selectToastCount(s))),
      selectToastCount(store.getState()),
      (ignore) => void win.setIgnoreCursorEvents(ignore).catch(warnIgnored("set_ignore_cursor_events")),
    );
    return () => {
      stopFeed();
      stopClicks();
    };
  }, [backend]);

  return (
    <div ref={column} className="pointer-events-none absolute top-4 right-4 flex w-[300px] flex-col gap-2">
      <AnimatePresence initial={false}>
        {[...toasts].reverse().map((toast) => (
          <motion.div
            key={toast.id}
            layout
            data-toast={toast.id}
            initial={{ opacity: 0, y: -8, scale: 0.97 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={{ opacity: 0, y: -4, scale: 0.97 }}
            transition={SPRING}
            className="material-popover pointer-events-auto flex items-start gap-2.5 rounded-[14px] px-3 py-2.5"
          >
            <Badge toast={toast} />
            <ToastBody toast={toast} />
            <button
              type="button"
              aria-label="Dismiss"
              onClick={() => dismiss(toast.id)}
              className="pc-focus group flex h-5 w-5 shrink-0 items-center justify-center rounded-full transition-colors duration-150 hover:bg-(--color-surface-2)"
            >
              <Icon
                name="close"
                size={10}
                strokeWidth={2}
                className="text-(--color-text-tertiary) transition-colors duration-150 group-hover:text-(--color-text)"
              />
            </button>
          </motion.div>
        ))}
      </AnimatePresence>
    </div>
  );
}
