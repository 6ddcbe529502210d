// The application's version and platform, as get_app_info answered them.

import { create } from "zustand";
import { bridgeBackend } from "./backend";
import type { AppInfo } from "../types";

export interface AppInfoState {
  appInfo: AppInfo | null;
  // Whether get_app_info has answered (or failed) since load().
  loaded: boolean;
  setAppInfo(appInfo: AppInfo | null): void;
  // Asks once per page; later calls get the same answer.
  load(): Promise<void>;
}

let asked: Promise<void> | null = null;

export const useAppInfoStore = create<AppInfoState>()((set) => ({
  appInfo: null,
  loaded: false,
  setAppInfo: (appInfo) => set({ appInfo }),
  load: () =>
    (asked ??= bridgeBackend.invoke("get_app_info").then(
      (appInfo) => set({ appInfo, loaded: true }),
      () => set({ loaded: true }),
    )),
}));
