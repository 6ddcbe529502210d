import { Suspense, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { currentWindow, invoke } from "../../bridge";
// The controls' files themselves: the index brings the animated ones in.
import { startWindowDrag } from "../../controls/dragArea";
import { WindowButtons } from "../../controls/WindowButtons";
import { WindowFrame } from "../../controls/WindowFrame";
import { useAppInfoStore } from "../../stores/appInfo";
import { ErrorBoundary } from "../../stores/ErrorBoundary";
import { useAppearanceSync, useThemeSync } from "../../stores/appearance";
import { bridgeBackend } from "../../stores/backend";
import { useCommandQuery } from "../../stores/commandQuery";
import { useActivationEventFeed, useNotificationHistorySync } from "../../stores/feeds";
import type { AppInfo } from "../../types";
import logo from "../../assets/logo-light.svg";
import { AccountButton } from "./AccountButton";
import { UpdateAutoCheck } from "./account/UpdateAutoCheck";
import { useConvertDialogStore } from "./convert/convertDialogStore";
import { startDockRequests } from "./dockRequests";
import { deferred } from "./deferred";
import { DragPhaseBadge } from "./DragPhaseBadge";
import { SettingsTabs } from "./SettingsTabs";
import type { TabId } from "./tabs";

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

// Shown only once asked for: its code loads after the first frame.
const ConvertDialog = deferred(() => import("./convert/ConvertDialog").then((m) => m.ConvertDialog));

function revealWindow(): void {
  const win = currentWindow();
  win
    .show()
    .then(() => win.setFocus())
    .catch((error) => console.warn("[settings] show:", error));
}

export function SettingsWindow() {
  const { t } = useTranslation();
  const [tab, setTab] = useState<TabId>("general");
  const appInfo = useCommandQuery<AppInfo>("get_app_info");
  useActivationEventFeed();
  useThemeSync();
  useAppearanceSync();
  useNotificationHistorySync();

  useEffect(() => {
    invoke("start_activation").catch(() => {});
    ConvertDialog.preload().catch((error) => console.warn("[settings] convert dialog:", error));
    if (currentWindow().label !== "main") return;
    return afterTwoFrames(revealWindow);
  }, []);

  useEffect(
    () =>
      startDockRequests(bridgeBackend, {
        openConvert: (ids) => useConvertDialogStore.getState().openFor(ids),
        reveal: revealWindow,
      }),
    [],
  );

  useEffect(() => {
    if (appInfo.data) useAppInfoStore.getState().setAppInfo(appInfo.data);
  }, [appInfo.data]);

  const version = appInfo.data?.version;
  return (
    <WindowFrame>
      <div data-view="settings" className="flex h-full flex-col">
        <header className="flex items-center justify-between gap-4 px-5 pt-4 pb-3" onMouseDown={startWindowDrag}>
          <div className="flex min-w-0 items-center gap-2.5" onMouseDown={startWindowDrag}>
            <img src={logo} alt="" width={24} height={24} className="pointer-events-none" />
            <span className="text-[13px] font-semibold text-(--color-text)">{t("app.title")}</span>
            {version && <span className="text-[11px] text-(--color-text-tertiary)">v{version}</span>}
            <DragPhaseBadge />
          </div>
          <div className="flex items-center gap-1" onMouseDown={(e) => e.stopPropagation()}>
            <AccountButton shown={tab === "account"} onOpen={() => setTab("account")} />
            <WindowButtons />
          </div>
        </header>
        <ErrorBoundary label="Settings failed to render">
          <SettingsTabs active={tab} onChange={setTab} />
        </ErrorBoundary>
      </div>
      <Suspense fallback={null}>
        <ConvertDialog />
      </Suspense>
      <UpdateAutoCheck />
    </WindowFrame>
  );
}
