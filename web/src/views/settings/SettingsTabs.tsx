import { useCallback, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { AnimatePresence, motion } from "motion/react";
import { SegmentedControl, type Segment } from "../../controls";
import { ErrorBoundary } from "../../stores/ErrorBoundary";
import { usePrefs, usePrefsStore } from "../../stores/prefs";
import { useReducedMotionQuery } from "../../stores/reducedMotion";
import { AccountTab } from "./account/AccountTab";
import { HelpSection } from "./account/HelpSection";
import { UpdatesSection } from "./account/UpdatesSection";
import { ActivationTab } from "./activation/ActivationTab";
import { AdvancedTab } from "./advanced/AdvancedTab";
import { ConvertTab } from "./convert/ConvertTab";
import { DockTab } from "./dock/DockTab";
import { GeneralTab } from "./general/GeneralTab";
import { mergeSections, type SectionEdit, type TabId, type TabProps } from "./tabs";

const EASE = [0.2, 0.8, 0.2, 1] as const;

function tabContent(tab: TabId, props: TabProps): ReactNode {
  switch (tab) {
    case "general":
      return <GeneralTab {...props} />;
    case "activation":
      return <ActivationTab {...props} />;
    case "dock":
      return <DockTab {...props} />;
    case "convert":
      return <ConvertTab {...props} />;
    case "advanced":
      return <AdvancedTab {...props} />;
    case "account":
      return <AccountTab updates={<UpdatesSection {...props} />} help={<HelpSection />} />;
  }
}

export function SettingsTabs({ active, onChange }: { active: TabId; onChange(tab: TabId): void }) {
  const { t } = useTranslation();
  const { prefs, loading } = usePrefs();
  const reduced = useReducedMotionQuery();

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
    if (next) store.update(next).catch(() => {});
  }, []);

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
          <div className="text-hint flex h-full items-center justify-center">{t("status.loading")}</div>
        ) : (
          <AnimatePresence mode="wait" initial={false}>
            <motion.div
              key={active}
              data-tab={active}
              initial={{ opacity: 0, y: 6 }}
              animate={{ opacity: 1, y: 0 }}
              exit={{ opacity: 0, y: -4 }}
              transition={{ duration: reduced ? 0 : 0.18, ease: EASE }}
            >
              <ErrorBoundary>{tabContent(active, { prefs, update })}</ErrorBoundary>
            </motion.div>
          </AnimatePresence>
        )}
      </div>
    </div>
  );
}
