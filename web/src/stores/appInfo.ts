// The application's version and platform, as get_app_info answered them.

import { create } from "zustand";
import type { AppInfo } from "../types";

export interface AppInfoState {
  appInfo: AppInfo | null;
  setAppInfo(appInfo: AppInfo | null): void;
}

export const useAppInfoStore = create<AppInfoState>()((set) => ({
  appInfo: null,
  setAppInfo: (appInfo) => set({ appInfo }),
}));
