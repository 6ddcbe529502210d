import { useAppearanceSync, useThemeSync } from "../../stores/appearance";
import { ToastStack } from "./ToastStack";

// The view of the transparent, click-through "notifications" window.
export function NotificationOverlay() {
  useThemeSync();
  useAppearanceSync();
  return (
    <div className="pointer-events-none fixed inset-0 bg-transparent" data-view="notifications">
      <ToastStack />
    </div>
  );
}
