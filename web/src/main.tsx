import { StrictMode, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { installReceiver } from "./bridge";
import { initI18n } from "./i18n";
import { viewForFragment, type ViewName } from "./routes";
import { NotificationOverlay } from "./views/NotificationOverlay";
import { QuickPreviewWindow } from "./views/QuickPreviewWindow";
import { SettingsWindow } from "./views/SettingsWindow";
import { StashSearchWindow } from "./views/StashSearchWindow";
import "./style.css";

const views: Record<ViewName, ComponentType> = {
  search: StashSearchWindow,
  notifications: NotificationOverlay,
  preview: QuickPreviewWindow,
  settings: SettingsWindow,
};

installReceiver();
initI18n();
const View = views[viewForFragment(window.location.hash)];
const root = document.getElementById("root");
if (!root) throw new Error("Root element not found");
createRoot(root).render(
  <StrictMode>
    <View />
  </StrictMode>,
);
