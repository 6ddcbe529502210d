// The settings window's copy of the notification history, newest first.

import { create } from "zustand";
import type { NotificationEntry } from "../types";

export const HISTORY_LIMIT = 80;

export function keepNewest(entries: readonly NotificationEntry[]): NotificationEntry[] {
  return entries.slice(0, HISTORY_LIMIT);
}

// An entry already held (same id) changes nothing.
export function prependEntry(items: NotificationEntry[], entry: NotificationEntry): NotificationEntry[] {
  if (items.some((e) => e.id === entry.id)) return items;
  return [entry, ...items].slice(0, HISTORY_LIMIT);
}

export interface NotificationHistoryState {
  items: NotificationEntry[];
  setAll(entries: readonly NotificationEntry[]): void;
  prepend(entry: NotificationEntry): void;
  clear(): void;
}

export const useNotificationHistoryStore = create<NotificationHistoryState>()((set) => ({
  items: [],
  setAll: (entries) => set({ items: keepNewest(entries) }),
  prepend: (entry) => set((s) => ({ items: prependEntry(s.items, entry) })),
  clear: () => set({ items: [] }),
}));
