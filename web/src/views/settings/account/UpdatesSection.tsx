import { useEffect, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { Button, SettingRow, SettingSection, Switch } from "../../../controls";
import { useAppInfoStore } from "../../../stores/appInfo";
import { subscribe, useBackend } from "../../../stores/backend";
import { showToast } from "../../../stores/notifyToast";
import { usePrefsStore } from "../../../stores/prefs";
import type { Preferences } from "../../../types";
import type { SectionEdit } from "../tabs";
import {
  checkHint,
  createUpdateChecker,
  offerShown,
  systemClock,
  type UpdateChecker,
} from "./updates";

// One checker for the life of the section: progress events from mount to
// unmount, background checks while "updates.enabled" is on.
function useUpdateChecker(enabled: boolean): UpdateChecker {
  const backend = useBackend();
  const [checker] = useState(() =>
    createUpdateChecker({
      invoke: backend.invoke,
      clock: systemClock,
      toast: showToast,
      prefs: () => usePrefsStore.getState().prefs,
      updatePrefs: (next) => usePrefsStore.getState().update(next),
    }),
  );
  useEffect(() => {
    const stop = subscribe(backend, "update-download-progress", checker.onProgress);
    return () => {
      stop();
      checker.setAutoCheck(false);
    };
  }, [backend, checker]);
  useEffect(() => checker.setAutoCheck(enabled), [checker, enabled]);
  return checker;
}

export function UpdatesSection({ prefs, update }: { prefs: Preferences; update(sections: SectionEdit): void }) {
  const { t } = useTranslation();
  const appInfo = useAppInfoStore((s) => s.appInfo);
  const checker = useUpdateChecker(prefs.updates?.enabled === true);
  const state = useSyncExternalStore(checker.subscribe, checker.state);
  const hint = checkHint(state, t);
  const busy = state.status === "checking" || state.status === "downloading";
  const setUpdates = (key: string, value: unknown) => update({ updates: { ...prefs.updates, [key]: value } });

  return (
    <SettingSection
      title={t("settings.account.updates.title")}
      description={t("settings.account.updates.description")}
    >
      <SettingRow
        icon="sparkle"
        label={t("settings.account.updates.currentVersion")}
        control={
          <span data-version className="text-[12px] text-(--color-text-secondary) tabular-nums">
            v{appInfo?.version ?? "0.0.0"}
          </span>
        }
      />
      <SettingRow
        icon="bolt"
        label={t("settings.account.updates.autoCheck")}
        hint={t("settings.account.updates.autoCheckHint")}
        control={
          <Switch
            label={t("settings.account.updates.autoCheck")}
            checked={prefs.updates?.enabled === true}
            onChange={(on) => setUpdates("enabled", on)}
          />
        }
      />
      <SettingRow
        icon="code"
        label={t("settings.account.updates.betaChannel")}
        hint={t("settings.account.updates.betaChannelHint")}
        control={
          <Switch
            label={t("settings.account.updates.betaChannel")}
            checked={prefs.updates?.channel === "beta"}
            onChange={(on) => setUpdates("channel", on ? "beta" : "stable")}
          />
        }
      />
      <SettingRow
        label={t("settings.account.updates.checkNow")}
        hint={hint && <span data-update-hint>{hint}</span>}
        control={
          <div className="flex items-center gap-2">
            {offerShown(state) ? (
              <>
                <Button variant="primary" onClick={() => void checker.installNow()}>
                  {t("settings.account.updates.install")}
                </Button>
                <Button variant="ghost" onClick={() => void checker.skip()}>
                  {t("settings.account.updates.skip")}
                </Button>
              </>
            ) : (
              <Button variant="secondary" loading={busy} onClick={() => void checker.checkFromButton()}>
                {state.status === "checking"
                  ? t("settings.account.updates.checking")
                  : t("settings.account.updates.checkNow")}
              </Button>
            )}
          </div>
        }
      />
    </SettingSection>
  );
}
