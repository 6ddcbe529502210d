import { Suspense, useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { currentWindow } from "../../bridge";
// The controls' files themselves: the index brings the animated ones in.
import { startWindowDrag } from "../../controls/dragArea";
import { WindowButtons } from "../../controls/WindowButtons";
import { WindowFrame } from "../../controls/WindowFrame";
import { whenVisible } from "../../controls/whenVisible";
import { useAppInfoStore } from "../../stores/appInfo";
import { ErrorBoundary } from "../../stores/ErrorBoundary";
import {
  applyRootSettings,
  osPrefersReducedMotion,
  startAppearanceSync,
  startThemeSync,
  type StartLook,
} from "../../stores/appearance";
import { together, useBackend, warnIgnored, type Backend } from "../../stores/backend";
import { useDragPhaseStore } from "../../stores/dragPhase";
import { startActivationEventFeed, startNotificationHistorySync } from "../../stores/feeds";
import { useNotificationHistoryStore } from "../../stores/history";
import logo from "../../assets/logo-light.svg";
import { AccountButton } from "./AccountButton";
import { UpdateAutoCheck } from "./account/UpdateAutoCheck";
import { useConvertDialogStore } from "./convert/convertDialogStore";
import { startDockRequests } from "./dockRequests";
import { deferred } from "./deferred";
import { firstViewShown } from "./firstView";
import { DragPhaseBadge } from "./DragPhaseBadge";
import { preloadFirstTab, preloadTabs, SettingsTabs } from "./SettingsTabs";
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

// The tab the window opens on.
const FIRST_TAB: TabId = "general";

// The code of the first view beyond the window's own.
export const preloadFirstView = (): Promise<void> => preloadFirstTab(FIRST_TAB);

// How long the window waits for its first view before it shows anyway
// (the preferences or the version may never come).
const REVEAL_LATEST_MS = 3000;

// Shown only once asked for: its code loads after the window shows.
const ConvertDialog = deferred(() => import("./convert/ConvertDialog").then((m) => m.ConvertDialog));

function revealWindow(): void {
  const win = currentWindow();
  win
    .show()
    .then(() => win.setFocus())
    .catch((error) => console.warn("[settings] show:", error));
}

// Shows the window once its first view is complete (the tab's content and
// the version are in), or after REVEAL_LATEST_MS should that never come; the
// rest of the code loads after. Answers what to call once the tab's content
// has committed. It holds no state: a render more would delay the window.
// onShown runs once the window is asked to show; onRestLoaded once the
// convert dialog's code is in.
function useRevealOnFirstView(backend: Backend, onShown: () => void, onRestLoaded: () => void): () => void {
  const revealed = useRef(false);
  const asked = useRef(false);
  const cancel = useRef<() => void>(() => {});
  const reveal = useCallback(() => {
    if (revealed.current) return;
    revealed.current = true;
    performance.mark("pebblecove:first-view"); // for the start-up benchmark
    const rest = () => {
      // Its first run blocks the program for a while: not before the frame is up.
      backend.invoke("start_activation").catch(warnIgnored("start_activation"));
      preloadTabs();
      ConvertDialog.preload().then(onRestLoaded, (error) => console.warn("[settings] convert dialog:", error));
    };
    if (currentWindow().label !== "main") {
      onShown();
      firstViewShown();
      return void afterTwoFrames(rest);
    }
    revealWindow();
    onShown();
    firstViewShown();
    whenVisible(() => afterTwoFrames(rest));
  }, [backend, onShown, onRestLoaded]);
  useEffect(() => {
    const late = setTimeout(reveal, REVEAL_LATEST_MS);
    return () => {
      clearTimeout(late);
      cancel.current();
    };
  }, [reveal]);
  return useCallback(() => {
    if (asked.current) return;
    asked.current = true;
    const soon = () => {
      cancel.current = afterTwoFrames(reveal);
    };
    if (useAppInfoStore.getState().loaded) return soon();
    const stop = useAppInfoStore.subscribe((s) => {
      if (!s.loaded) return;
      stop();
      soon();
    });
  }, [reveal]);
}

// What the first view does not need, started once the window is asked to
// show: the feeds and the listeners. look: what the page's look was first
// written with (none when the preferences did not load).
function startInBackground(backend: Backend, look: StartLook | undefined): () => void {
  const root = document.documentElement;
  return together(
    startActivationEventFeed(backend, (e) => useDragPhaseStore.getState().setEvent(e)),
    startThemeSync(backend, root, look),
    startAppearanceSync(backend, (s) => applyRootSettings(root, s), osPrefersReducedMotion, look),
    startNotificationHistorySync(backend, useNotificationHistoryStore.getState()),
    startDockRequests(backend, {
      openConvert: (ids) => useConvertDialogStore.getState().openFor(ids),
      reveal: revealWindow,
    }),
  );
}

// Runs start once the returned function is called, while mounted; stops
// what it started on unmount.
function useStartOnceShown(start: () => () => void): () => void {
  const state = useRef({ shown: false, mounted: false, stop: null as (() => void) | null });
  const begin = useRef(start);
  begin.current = start;
  useEffect(() => {
    const s = state.current;
    s.mounted = true;
    if (s.shown && !s.stop) s.stop = begin.current();
    return () => {
      s.mounted = false;
      s.stop?.();
      s.stop = null;
    };
  }, []);
  return useCallback(() => {
    const s = state.current;
    s.shown = true;
    if (s.mounted && !s.stop) s.stop = begin.current();
  }, []);
}

export function SettingsWindow({ look }: { look?: StartLook }) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<TabId>(FIRST_TAB);
  // The convert dialog mounts once its code is in or it is asked for.
  const [convertLoaded, setConvertLoaded] = useState(false);
  const convertAsked = useConvertDialogStore((s) => s.open);
  const [convertMounted, setConvertMounted] = useState(false);
  if ((convertLoaded || convertAsked) && !convertMounted) setConvertMounted(true);
  const backend = useBackend();
  const onShown = useStartOnceShown(() => startInBackground(backend, look));
  const onContentShown = useRevealOnFirstView(
    backend,
    onShown,
    useCallback(() => setConvertLoaded(true), []),
  );
  const version = useAppInfoStore((s) => s.appInfo?.version);

  useEffect(() => void useAppInfoStore.getState().load(), []);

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
          <SettingsTabs active={tab} onChange={setTab} onContentShown={onContentShown} />
        </ErrorBoundary>
      </div>
      {convertMounted && (
        <Suspense fallback={null}>
          <ConvertDialog />
        </Suspense>
      )}
      <UpdateAutoCheck />
    </WindowFrame>
  );
}
