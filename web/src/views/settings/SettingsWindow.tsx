import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { currentWindow, invoke } from "../../bridge";
import { startWindowDrag, WindowButtons, WindowFrame } from "../../controls";
import { ErrorBoundary } from "../../stores/ErrorBoundary";
import { useAppearanceSync, useThemeSync } from "../../stores/appearance";
import { useActivationEventFeed, useNotificationHistorySync } from "../../stores/feeds";
import logo from "../../assets/logo-light.svg";

// Two animation frames after the first render. A page in a hidden window
// gets no animation frames, so there it waits for two timer turns instead.
function afterTwoFrames(run: () => void): () => void {
  let cancelled = false;
  const go = () => !cancelled && run();
  if (document.visibilityState === "visible") {
    requestAnimationFrame(() => requestAnimationFrame(go));
  } else {
    setTimeout(() => setTimeout(go, 0), 0);
  }
  return () => {
    cancelled = true;
  };
}

export function SettingsWindow() {
  const { t } = useTranslation();
  useActivationEventFeed();
  useThemeSync();
  useAppearanceSync();
  useNotificationHistorySync();

  useEffect(() => {
    invoke("start_activation").catch(() => {});
    const win = currentWindow();
    if (win.label !== "main") return;
    return afterTwoFrames(() => {
      win
        .show()
        .then(() => win.setFocus())
        .catch((error) => console.warn("[settings] show:", error));
    });
  }, []);

  return (
    <WindowFrame>
      <div data-view="settings" className="flex h-full flex-col">
        <header className="flex items-center justify-between gap-4 px-5 pt-4 pb-3" onMouseDown={startWindowDrag}>
          <div className="flex min-w-0 items-center gap-2.5" onMouseDown={startWindowDrag}>
            <img src={logo} alt="" width={24} height={24} className="pointer-events-none" />
            <span className="text-[13px] font-semibold text-(--color-text)">{t("app.title")}</span>
          </div>
          <div className="flex items-center gap-1">
            <WindowButtons />
          </div>
        </header>
        <ErrorBoundary label="Settings failed to render">
          <main className="min-h-0 flex-1 overflow-y-auto px-5 pt-4 pb-4" />
        </ErrorBoundary>
      </div>
    </WindowFrame>
  );
}
