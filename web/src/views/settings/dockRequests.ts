// What the dock asks of the settings window: the convert dialog for an item
// (then the window comes forward) and the quick preview of a hovered tile.

import { subscribe, together, warnIgnored, type Backend } from "../../stores/backend";

export interface DockRequestTargets {
  openConvert(ids: string[]): void;
  reveal(): void;
}

export function startDockRequests(backend: Backend, targets: DockRequestTargets): () => void {
  return together(
    subscribe(backend, "dock-open-convert", (payload) => {
      const ids = Array.isArray(payload?.itemIds) ? payload.itemIds.filter((id) => typeof id === "string") : [];
      targets.openConvert(ids);
      targets.reveal();
    }),
    subscribe(backend, "dock-quick-preview", (id) => {
      if (typeof id === "string" && id !== "") backend.invoke("open_quick_preview", { itemId: id }).catch(warnIgnored("open_quick_preview"));
    }),
  );
}
