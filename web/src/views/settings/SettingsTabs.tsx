import { Suspense, useCallback, useEffect, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { SegmentedControl, type Segment } from "../../controls/SegmentedControl";
import { warnIgnored } from "../../stores/backend";
import { ErrorBoundary } from "../../stores/ErrorBoundary";
import { usePrefs, usePrefsStore } from "../../stores/prefs";
import { useReducedMotionQuery } from "../../stores/reducedMotion";
import { deferred, type Deferred } from "./deferred";
import { GeneralTab } from "./general/GeneralTab";
import { TabPanel } from "./TabPanel";
import { mergeSections, type SectionEdit, type TabId, type TabProps } from "./tabs";

// The panel and the first tab come with the window's code; each other tab
// is a chunk of its own, loaded once the window shows (the animation library
// the panel uses loads then too).
const tabs: Record<TabId, Deferred<TabProps>> = {
  general: deferred(() => Promise.resolve(GeneralTab)),
  activation: deferred(() => import("./activation/ActivationTab").then((m) => m.ActivationTab)),
  dock: deferred(() => import("./dock/DockTab").then((m) => m.DockTab)),
  convert: deferred(() => import("./convert/ConvertTab").then((m) => m.ConvertTab)),
  advanced: deferred(() => import("./advanced/AdvancedTab").then((m) => m.AdvancedTab)),
  account: deferred(() =>
    Promise.all([
      import("./account/AccountTab"),
      import("./account/UpdatesSection"),
      import("./account/HelpSection"),
    ]).then(([{ AccountTab }, { UpdatesSection }, { HelpSection }]) => (props: TabProps) => (
      <AccountTab updates={<UpdatesSection {...props} />} help={<HelpSection />} />
    )),
  ),
};

// The code of the first view beyond the window's own: its tab (the panel comes with the window).
export function preloadFirstTab(first: TabId): Promise<void> {
  return tabs[first].preload();
}

export function preloadTabs(): void {
  void Promise.all(Object.values(tabs).map((tab) => tab.preload())).catch((error) =>
    console.warn("[settings] tabs:", error),
  );
}

// Runs once the tab's content has committed (not its loading text).
function ContentShown({ run }: { run?: () => void }) {
  useEffect(() => run?.(), [run]);
  return null;
}

function tabContent(tab: TabId, props: TabProps): ReactNode {
  const Tab = tabs[tab];
  return <Tab {...props} />;
}

export function SettingsTabs({
  active,
  onChange,
  onContentShown,
}: {
  active: TabId;
  onChange(tab: TabId): void;
  onContentShown?: () => void;
}) {
  const { t } = useTranslation();
  const { prefs, loading } = usePrefs();
  const reduced = useReducedMotionQuery();
  useEffect(() => {
    preloadFirstTab(active).catch((error) => console.warn("[settings] tab:", error));
  }, []);

  const segments: Segment[] = [
    { id: "general", label: t("settings.tab.general"), icon: "sliders" },
    { id: "activation", label: t("settings.tab.activation"), icon: "bolt" },
    { id: "dock", label: t("settings.tab.dock"), icon: "dock" },
    { id: "convert", label: t("settings.tab.convert"), icon: "image" },
    { id: "advanced", label: t("settings.tab.advanced"), icon: "sparkle" },
  ];

  // Reads the preferences at the time of the edit, so quick edits build on each other.
  const update = useCallback((sections: SectionEdit) => {
    const store = usePrefsStore.getState();
    const next = mergeSections(store.prefs, sections);
    // The store has put the previous values back; the tabs show nothing more.
    if (next) store.update(next).catch(warnIgnored("update_preferences"));
  }, []);

  const loadingText = <div className="text-hint flex h-full items-center justify-center">{t("status.loading")}</div>;
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="px-5 pt-1">
        <SegmentedControl
          value={active}
          segments={segments}
          onChange={(id) => onChange(id as TabId)}
          label={t("settings.tabsAriaLabel")}
        />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4" data-tab-content={active}>
        {loading || !prefs ? (
          loadingText
        ) : (
          <TabPanel active={active} reduced={reduced}>
            <ErrorBoundary>
              <Suspense fallback={loadingText}>
                {tabContent(active, { prefs, update })}
                <ContentShown run={onContentShown} />
              </Suspense>
            </ErrorBoundary>
          </TabPanel>
        )}
      </div>
    </div>
  );
}
