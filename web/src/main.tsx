import { askForFirstView, firstAsks } from "./firstAsks";
import { StrictMode, useEffect, type ComponentType } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { currentWindow, installReceiver } from "./bridge";
import { installFocusModality } from "./controls/focusModality";
import { initI18n } from "./i18n";
import { viewForFragment, type ViewName } from "./routes";
import { showWhenDrawn } from "./showWhenDrawn";
import {
  applyStartLook,
  askStartLook,
  DEFAULT_ACCENT,
  firstThemeApplied,
  osPrefersReducedMotion,
  type StartLook,
} from "./stores/appearance";
import { bridgeBackend } from "./stores/backend";
import { usePrefsStore } from "./stores/prefs";
import "./style.css";
import "./compositor.css";
import { preloadFirstView, SettingsWindow } from "./views/settings/SettingsWindow";

// The settings window, shown at start, comes with the page's own code (its
// first tab too); each other window loads its view's code.
const views: Record<ViewName, () => Promise<ComponentType>> = {
  search: withLook(() => import("./views/search/StashSearchWindow").then((m) => m.StashSearchWindow)),
  notifications: () => import("./views/overlay/NotificationOverlay").then((m) => m.NotificationOverlay),
  preview: withLook(() => import("./views/preview/QuickPreviewWindow").then((m) => m.QuickPreviewWindow)),
  // Its first view (the first tab) needs the preferences, the version and the tab's code:
  // asked for together with the window's own code.
  settings: () => {
    const asks = firstAsks ?? askForFirstView();
    // The window's look, written once before the first render.
    const look = Promise.all([asks.prefs, asks.accent]).then(([, accent]) => {
      const loaded = usePrefsStore.getState().prefs;
      if (!loaded) return undefined;
      const start: StartLook = { prefs: loaded, accent: accent ?? DEFAULT_ACCENT };
      applyStartLook(document.documentElement, start, osPrefersReducedMotion());
      return start;
    });
    return Promise.all([
      preloadFirstView().catch((error) => console.warn("[settings] first tab:", error)),
      look,
    ]).then(([, start]) => () => <SettingsWindow look={start} />);
  },
};

// A window that shows itself: its stored look, asked for with its code, is
// on the root before its first render.
function withLook(load: () => Promise<ComponentType<{ look?: StartLook }>>): () => Promise<ComponentType> {
  return () => {
    const look = askStartLook(bridgeBackend, document.documentElement);
    return Promise.all([load(), look]).then(([View, start]) => () => <View look={start} />);
  };
}

// Marks the view's first commit, for the start-up benchmark.
function FirstCommit() {
  useEffect(() => {
    performance.mark("pebblecove:first-render");
  }, []);
  return null;
}

installReceiver();
installFocusModality();
const viewName = viewForFragment(window.location.hash);
const loadView = views[viewName]();
const root = document.getElementById("root");
if (!root) throw new Error("Root element not found");
initI18n();
// The first render at once, not in slices between other tasks.
void loadView.then((View) => {
  const app = createRoot(root);
  flushSync(() =>
    app.render(
      <StrictMode>
        <View />
        <FirstCommit />
      </StrictMode>,
    ),
  );
  showWhenDrawn(viewName, currentWindow(), firstThemeApplied);
});
