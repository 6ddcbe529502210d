import { useEffect } from "react";
import { useTranslation } from "react-i18next";
// The controls' files themselves: the index brings the dialog (and its animation library) in.
import { Button } from "../../../controls/Button";
import { Dropdown } from "../../../controls/Dropdown";
import { SettingRow } from "../../../controls/SettingRow";
import { SettingSection } from "../../../controls/SettingSection";
import { Slider } from "../../../controls/Slider";
import { Switch } from "../../../controls/Switch";
import type { ThemeMode } from "../../../types";
import { useBackend, warnIgnored } from "../../../stores/backend";
import { useCommandQuery } from "../../../stores/commandQuery";
import { afterFirstView, useFirstViewShown } from "../firstView";
import { keySetter, type TabProps } from "../tabs";
import { AccentPicker, TintPicker } from "./AccentPicker";
import { percentOf } from "./format";
import { NotificationHistoryList } from "./NotificationHistoryList";

// "Undo" is enabled by the back end's answer, asked at mount (once the
// window's first view is shown: at start there is nothing to undo) and on
// each stash change; a failed ask or undo leaves the button as it was.
function useUndo(): [boolean, () => void] {
  const backend = useBackend();
  const query = useCommandQuery("can_undo", {}, { refreshOn: "stash-changed", keepLastAnswer: true, runAtOnce: false });
  const ask = query.execute;
  useEffect(() => afterFirstView(() => void ask()), [ask]);
  const undo = () => {
    backend.invoke("undo_remove").then(query.execute, warnIgnored("undo_remove"));
  };
  return [query.data === true, undo];
}

export function GeneralTab(props: TabProps) {
  const { t } = useTranslation();
  const general = props.prefs.general;
  const set = keySetter(props, "general");
  const [canUndo, undo] = useUndo();
  // Below the window's first view: drawn once it is shown.
  const belowFirstView = useFirstViewShown();

  return (
    <div className="flex flex-col gap-5">
      <SettingSection title={t("settings.appearance")} description={t("settings.appearanceHint")}>
        <SettingRow
          icon="sun"
          label={t("settings.theme")}
          control={
            <Dropdown
              label={t("settings.theme")}
              value={general.theme}
              onChange={(v) => set("theme", v as ThemeMode)}
              options={[
                { value: "system", label: t("settings.themeSystem") },
                { value: "light", label: t("settings.themeLight") },
                { value: "dark", label: t("settings.themeDark") },
              ]}
            />
          }
        />
        <SettingRow
          icon="sparkle"
          stacked
          label={t("settings.accent.title")}
          hint={t("settings.accent.hint")}
          control={<AccentPicker value={general.customAccent} onChange={(v) => set("customAccent", v)} />}
        />
        <SettingRow
          icon="image"
          stacked
          label={t("settings.tint.title")}
          hint={t("settings.tint.hint")}
          control={<TintPicker value={general.customTint} onChange={(v) => set("customTint", v)} />}
        />
        {general.customTint && (
          <SettingRow
            label={t("settings.tint.strength")}
            hint={t("settings.tint.strengthHint")}
            control={
              <Slider
                label={t("settings.tint.strength")}
                value={percentOf(general.customTintStrength)}
                min={0}
                max={60}
                suffix="%"
                onChange={(v) => set("customTintStrength", v / 100)}
              />
            }
          />
        )}
        <SettingRow
          icon="monitor"
          label={t("settings.backgroundOpacity")}
          hint={t("settings.backgroundOpacityHint")}
          control={
            <Slider
              label={t("settings.backgroundOpacity")}
              value={percentOf(general.backgroundOpacity)}
              min={40}
              max={100}
              suffix="%"
              onChange={(v) => set("backgroundOpacity", v / 100)}
            />
          }
        />
      </SettingSection>

      <SettingSection title={t("settings.motion")} description={t("settings.motionHint")}>
        <SettingRow
          icon="bolt"
          label={t("settings.reducedMotion")}
          hint={t("settings.reducedMotionHint")}
          control={
            <Switch
              label={t("settings.reducedMotion")}
              checked={general.reducedMotion}
              onChange={(v) => set("reducedMotion", v)}
            />
          }
        />
      </SettingSection>

      {belowFirstView && (
        <>
          <SettingSection title={t("settings.startup")} description={t("settings.startupHint")}>
            <SettingRow
              icon="sparkle"
              label={t("settings.launchOnStartup")}
              hint={t("settings.launchOnStartupHint")}
              control={
                <Switch
                  label={t("settings.launchOnStartup")}
                  checked={general.launchOnStartup}
                  onChange={(v) => set("launchOnStartup", v)}
                />
              }
            />
          </SettingSection>

          <SettingSection title={t("settings.history")}>
            <SettingRow
              icon="undo"
              label={t("settings.undoRemove")}
              hint={t("settings.undoHint")}
              control={
                <Button variant="secondary" disabled={!canUndo} onClick={undo}>
                  {t("settings.undo")}
                </Button>
              }
            />
          </SettingSection>

          <NotificationHistoryList />
        </>
      )}
    </div>
  );
}
