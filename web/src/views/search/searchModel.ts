// The stash search's plain parts: the filter, the selection and its keys.

import { subscribe, together, type Backend } from "../../stores/backend";
import type { StashItem } from "../../types";

// Items whose staged copy is there, in stash order, whose name holds the query.
export function filterItems(items: StashItem[], query: string): StashItem[] {
  const q = query.trim().toLowerCase();
  return items.filter((i) => !i.missing && (q === "" || i.name.toLowerCase().includes(q)));
}

export function formatCompactSize(bytes: number): string {
  if (bytes === 0) return "";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

// Where an item is opened and dragged from.
export function itemPath(item: StashItem): string | null {
  return item.stagedPath || item.path || null;
}

// After the list shrank below the selection: its last row (0 for none).
export function clampSelection(index: number, length: number): number {
  return index < length ? index : Math.max(0, length - 1);
}

export type SearchKeyAction = { select: number } | { open: number } | { remove: number } | null;

// A key in the search field; null leaves it to edit the query.
export function searchKeyAction(key: string, command: boolean, index: number, length: number): SearchKeyAction {
  if (length === 0) return null;
  switch (key) {
    case "ArrowDown":
      return { select: Math.min(index + 1, length - 1) };
    case "ArrowUp":
      return { select: Math.max(index - 1, 0) };
    case "Enter":
      return { open: index };
    case "Backspace":
      return command ? { remove: index } : null;
    default:
      return null;
  }
}

// The answer is not used: the list changes through the next "stash-changed".
export async function releaseItem(backend: Backend, id: string): Promise<void> {
  await backend.invoke("release_stash_item", { id });
}

// Moving the mouse onto a row selects it. A window shown under a resting
// pointer is handed a move in place, which selects nothing; nor does a move
// within the row the pointer last selected (the arrows may have moved on).
export interface RowHover {
  move(index: number, x: number, y: number): void;
  leave(): void;
  // Each open: the pointer's place is not known yet.
  reset(): void;
}

export function rowHover(select: (index: number) => void): RowHover {
  let at: string | null = null;
  let row: number | null = null;
  return {
    move(index, x, y) {
      const here = `${x},${y}`;
      const moved = at !== null && at !== here;
      at = here;
      if (moved && row !== index) {
        row = index;
        select(index);
      }
    },
    leave() {
      row = null;
    },
    reset() {
      at = null;
      row = null;
    },
  };
}

// The window's focus: gained (each open), the search field takes it, so
// typing goes into the query whatever Tab last reached; lost, the window hides.
export function followWindowFocus(backend: Backend, focusField: () => void, hide: () => void): () => void {
  return together(subscribe(backend, "pebblecove://focus", focusField), subscribe(backend, "pebblecove://blur", hide));
}
