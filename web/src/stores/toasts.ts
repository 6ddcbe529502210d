// The overlay's toasts: one per notice, one live toast per conversion job.

import { create } from "zustand";
import type { ConversionProgress, DockNotify, NoticeKind } from "../types";
import { subscribe, together, type Backend } from "./backend";

export const NOTICE_LIFETIME_MS = 5200;
export const FINISHED_JOB_LIFETIME_MS = 4500;

export interface NoticeToast {
  type: "simple";
  id: string;
  kind: NoticeKind;
  title: string;
  message?: string;
}

export interface ProgressToast {
  type: "progress";
  id: string;
  kind: "info" | "error";
  title: string;
  completed: number;
  total: number;
  currentName: string;
  done: boolean;
  deltaBytes: number;
}

export type Toast = NoticeToast | ProgressToast;

export interface ToastState {
  toasts: Toast[];
  set(toasts: Toast[]): void;
}

export const useToastStore = create<ToastState>()((set) => ({
  toasts: [],
  set: (toasts) => set({ toasts }),
}));

export const selectToastCount = (s: ToastState) => s.toasts.length;

const KINDS: readonly NoticeKind[] = ["info", "warn", "error"];
const text = (value: unknown) => (typeof value === "string" ? value : value == null ? "" : String(value));
const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function noticeToast(n: number, notice: DockNotify): NoticeToast {
  const toast: NoticeToast = {
    type: "simple",
    id: `simple-${n}`,
    kind: KINDS.includes(notice?.kind) ? notice.kind : "info",
    title: text(notice?.title),
  };
  const message = text(notice?.message);
  if (message) toast.message = message;
  return toast;
}

// A signed byte change: B below 1 KiB, then KB and MB with one decimal.
export function formatByteChange(delta: number): string {
  const size = Math.abs(delta);
  if (size < 1024) return `${delta} B`;
  if (size < 1048576) return `${(delta / 1024).toFixed(1)} KB`;
  return `${(delta / 1048576).toFixed(1)} MB`;
}

export function finishedTitle(event: ConversionProgress): string {
  if (event.phase === "error") return "Conversion failed";
  const delta = count(event.deltaBytes);
  const change = delta < 0 ? ` (${formatByteChange(delta)})` : "";
  if (count(event.total) === 1) return `Converted ${text(event.currentName) || "item"}${change}`;
  return `Converted ${count(event.total)} items${change}`;
}

export function progressToast(event: ConversionProgress): ProgressToast {
  const done = event.phase === "done" || event.phase === "error";
  const completed = count(event.completed);
  const total = count(event.total);
  return {
    type: "progress",
    id: `progress-${text(event.jobId)}`,
    kind: event.phase === "error" ? "error" : "info",
    title: done ? finishedTitle(event) : `Converting ${completed} of ${total}`,
    completed,
    total,
    currentName: text(event.currentName),
    done,
    deltaBytes: count(event.deltaBytes),
  };
}

// Replaces the toast with the same id in place, or appends it.
export function upsertToast(list: readonly Toast[], toast: Toast): Toast[] {
  const at = list.findIndex((t) => t.id === toast.id);
  if (at < 0) return [...list, toast];
  const next = list.slice();
  next[at] = toast;
  return next;
}

export function withoutToast(list: readonly Toast[], id: string): Toast[] {
  return list.some((t) => t.id === id) ? list.filter((t) => t.id !== id) : (list as Toast[]);
}

// Bar fill in per cent.
export function progressShare(completed: number, total: number): number {
  return Math.min(100, Math.round((completed / Math.max(total, 1)) * 100));
}

export interface ToastList {
  get(): Toast[];
  set(toasts: Toast[]): void;
}

// Feeds the list from "dock-notify" and "conversion-progress" and removes
// each toast when its time is up. Timers are not cancelled when a toast is
// dismissed: they find nothing to remove.
export function startToastFeed(backend: Backend, list: ToastList): () => void {
  let notices = 0;
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const removeLater = (id: string, ms: number) => {
    const timer = setTimeout(() => {
      timers.delete(timer);
      list.set(withoutToast(list.get(), id));
    }, ms);
    timers.add(timer);
  };
  const stopNotices = subscribe(backend, "dock-notify", (notice) => {
    const toast = noticeToast(++notices, notice);
    list.set([...list.get(), toast]);
    removeLater(toast.id, NOTICE_LIFETIME_MS);
  });
  const stopProgress = subscribe(backend, "conversion-progress", (event) => {
    if (!event || typeof event !== "object") return;
    const toast = progressToast(event);
    list.set(upsertToast(list.get(), toast));
    if (toast.done) removeLater(toast.id, FINISHED_JOB_LIFETIME_MS);
  });
  return together(stopNotices, stopProgress, () => {
    timers.forEach(clearTimeout);
    timers.clear();
  });
}

// Ignore the mouse while nothing is shown; take it while a toast is.
export function startClickThrough(
  subscribeCount: (onChange: (count: number) => void) => () => void,
  initial: number,
  setIgnore: (ignore: boolean) => void,
): () => void {
  let last = initial;
  setIgnore(initial === 0);
  return subscribeCount((n) => {
    if (n === last) return;
    last = n;
    setIgnore(n === 0);
  });
}
