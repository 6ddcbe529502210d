// The settings window's copy of the preferences: what it loaded or last sent.
// It does not listen to "preferences-changed".

import { useEffect } from "react";
import { create, type StoreApi, type UseBoundStore } from "zustand";
import type { Preferences } from "../types";
import { bridgeBackend, type Invoke } from "./backend";

export interface PrefsState {
  prefs: Preferences | null;
  loading: boolean;
  load(): Promise<void>;
  update(next: Preferences): Promise<void>;
}

export function createPrefsStore(call: Invoke): UseBoundStore<StoreApi<PrefsState>> {
  // Edits are sent without waiting for earlier answers, so answers may come
  // back in any order. A failed edit rolls back only when it is still the
  // newest one sent, and then to the newest object the back end accepted.
  let sent = 0;
  let accepted: { seq: number; prefs: Preferences } | null = null;

  return create<PrefsState>()((set) => ({
    prefs: null,
    loading: false,
    async load() {
      set({ loading: true });
      try {
        const answer = await call("get_preferences");
        accepted = { seq: sent, prefs: answer };
        set({ prefs: answer, loading: false });
      } catch {
        set({ loading: false });
      }
    },
    async update(next) {
      const seq = ++sent;
      set({ prefs: next });
      try {
        await call("update_preferences", { prefs: next });
        if (!accepted || accepted.seq < seq) accepted = { seq, prefs: next };
      } catch (error) {
        if (seq === sent && accepted) set({ prefs: accepted.prefs });
        throw error;
      }
    },
  }));
}

export const usePrefsStore = createPrefsStore(bridgeBackend.invoke);

// For components: the preferences, whether a load runs, and update. Starts a
// load whenever nothing is held and none runs, so a failed load is retried.
export function usePrefs(): Pick<PrefsState, "prefs" | "loading" | "update"> {
  const prefs = usePrefsStore((s) => s.prefs);
  const loading = usePrefsStore((s) => s.loading);
  const update = usePrefsStore((s) => s.update);
  useEffect(() => {
    if (prefs === null && !loading) void usePrefsStore.getState().load();
  }, [prefs, loading]);
  return { prefs, loading, update };
}
