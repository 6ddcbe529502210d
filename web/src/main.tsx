import { StrictMode, useEffect, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { installReceiver } from "./bridge";
import { installFocusModality } from "./controls/focusModality";
import { initI18n } from "./i18n";
import { viewForFragment, type ViewName } from "./routes";
import { NotificationOverlay } from "./views/overlay/NotificationOverlay";
import { QuickPreviewWindow } from "./views/preview/QuickPreviewWindow";
import { SettingsWindow } from "./views/settings/SettingsWindow";
import { StashSearchWindow } from "./views/search/StashSearchWindow";
import "./style.css";

const views: Record<ViewName, ComponentType> = {
  search: StashSearchWindow,
  notifications: NotificationOverlay,
  preview: QuickPreviewWindow,
  settings: SettingsWindow,
};

// Marks the view's first commit, for the start-up benchmark.
function FirstCommit() {
  useEffect(() => {
    performance.mark("pebblecove:first-render");
  }, []);
  return null;
}

installReceiver();
installFocusModality();
const View = views[viewForFragment(window.location.hash)];
const root = document.getElementById("root");
if (!root) throw new Error("Root element not found");
initI18n();
createRoot(root).render(
  <StrictMode>
    <View />
    <FirstCommit />
  </StrictMode>,
);
