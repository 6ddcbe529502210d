import { StrictMode, useEffect, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { installReceiver } from "./bridge";
import { installFocusModality } from "./controls/focusModality";
import { initI18n } from "./i18n";
import { viewForFragment, type ViewName } from "./routes";
import "./style.css";

// Each window loads only its own view's code.
const views: Record<ViewName, () => Promise<ComponentType>> = {
  search: () => import("./views/search/StashSearchWindow").then((m) => m.StashSearchWindow),
  notifications: () => import("./views/overlay/NotificationOverlay").then((m) => m.NotificationOverlay),
  preview: () => import("./views/preview/QuickPreviewWindow").then((m) => m.QuickPreviewWindow),
  settings: () => import("./views/settings/SettingsWindow").then((m) => m.SettingsWindow),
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
const loadView = views[viewForFragment(window.location.hash)]();
const root = document.getElementById("root");
if (!root) throw new Error("Root element not found");
initI18n();
void loadView.then((View) =>
  createRoot(root).render(
    <StrictMode>
      <View />
      <FirstCommit />
    </StrictMode>,
  ),
);
