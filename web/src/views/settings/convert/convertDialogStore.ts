// Which items the convert dialog converts and whether it shows, and the
// dialog's own state: the items found, the target, the estimate, the job start.

import { create, type StoreApi, type UseBoundStore } from "zustand";
import { failureText } from "../../../stores/commandQuery";
import { bridgeBackend, warnIgnored, type Backend } from "../../../stores/backend";
import type { ConversionEstimate, ConversionKind, StashItem } from "../../../types";
import { convertClassOf, DEFAULT_TARGET } from "./conversion";

export interface ConvertDialogStoreState {
  itemIds: string[];
  open: boolean;
  openFor(ids: string[]): void;
  close(): void;
}

export const useConvertDialogStore = create<ConvertDialogStoreState>()((set) => ({
  itemIds: [],
  open: false,
  openFor: (ids) => set({ itemIds: [...ids], open: true }),
  close: () => set({ open: false }),
}));

export const ESTIMATE_DELAY_MS = 240;

export interface ConvertDialogView {
  items: StashItem[];
  target: ConversionKind;
  estimate: ConversionEstimate | null;
  estimating: boolean;
  running: boolean;
  // The back end's text for the last failed start, until the next attempt or opening.
  error: string | null;
  load(ids: string[]): Promise<void>;
  setTarget(target: ConversionKind): void;
  // Asks for an estimate of the first item ESTIMATE_DELAY_MS after the last change.
  estimateFor(open: boolean, first: StashItem | null, target: ConversionKind): void;
  convert(ids: string[], close: () => void): Promise<void>;
}

export function createConvertDialogView(backend: Backend): UseBoundStore<StoreApi<ConvertDialogView>> {
  let loadRun = 0;
  let estimateRun = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;

  return create<ConvertDialogView>()((set, get) => ({
    items: [],
    target: DEFAULT_TARGET,
    estimate: null,
    estimating: false,
    running: false,
    error: null,

    // A newer opening makes the answers of an older one be ignored; a
    // failure keeps whatever this run had not replaced yet.
    async load(ids) {
      const run = ++loadRun;
      set({ error: null });
      try {
        const stash = await backend.invoke("get_stash_items");
        if (run !== loadRun) return;
        const wanted = new Set(ids);
        const items = (stash ?? []).filter((item) => wanted.has(item.id));
        set({ items });
        const prefs = await backend.invoke("get_preferences");
        if (run !== loadRun || items.length === 0) return;
        const conversion = prefs.conversion;
        set({ target: convertClassOf(items[0]) === "document" ? conversion.defaultDocument : conversion.defaultImage });
      } catch (failure) {
        // Nothing to show: the dialog keeps what it had.
        warnIgnored("convert dialog load")(failure);
      }
    },

    setTarget: (target) => set({ target }),

    estimateFor(open, first, target) {
      const run = ++estimateRun;
      clearTimeout(timer);
      if (!open || !first || target.type === "document") {
        set({ estimate: null, estimating: false });
        return;
      }
      set({ estimating: true });
      timer = setTimeout(() => {
        backend.invoke("estimate_conversion", { id: first.id, options: target }).then(
          (estimate) => run === estimateRun && set({ estimate, estimating: false }),
          () => run === estimateRun && set({ estimate: null, estimating: false }),
        );
      }, ESTIMATE_DELAY_MS);
    },

    async convert(ids, close) {
      if (ids.length === 0) return;
      set({ running: true, error: null });
      try {
        await backend.invoke("convert_stash_items", { ids, options: get().target });
        close();
      } catch (failure) {
        console.error("convert_stash_items failed", failure);
        set({ error: failureText(failure) });
      } finally {
        set({ running: false });
      }
    },
  }));
}

export const useConvertDialogView = createConvertDialogView(bridgeBackend);
