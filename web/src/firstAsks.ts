// What the settings window's first view needs from the back end (the
// preferences, the version and the system accent), asked for as soon as the
// page's code starts, before the rest of it evaluates. main.tsx imports this
// first.
import { viewForFragment } from "./routes";
import { useAppInfoStore } from "./stores/appInfo";
import { askSystemAccent } from "./stores/appearance";
import { bridgeBackend } from "./stores/backend";
import { usePrefsStore } from "./stores/prefs";
import type { Rgb } from "./types";

export interface FirstAsks {
  prefs: Promise<void>;
  info: Promise<void>;
  accent: Promise<Rgb | null>;
}

export function askForFirstView(): FirstAsks {
  return {
    prefs: usePrefsStore.getState().load(),
    info: useAppInfoStore.getState().load(),
    accent: askSystemAccent(bridgeBackend),
  };
}

export const firstAsks: FirstAsks | null =
  viewForFragment(window.location.hash) === "settings" ? askForFirstView() : null;
