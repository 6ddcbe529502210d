import { useTranslation } from "react-i18next";
import { KeyComboRecorder, SettingRow, SettingSection, Switch } from "../../../controls";
import type { TriggerName } from "../../../types";
import { keySetter, type TabProps } from "../tabs";
import { setTrigger } from "./triggers";

export function ActivationTab(props: TabProps) {
  const { t } = useTranslation();
  const activation = props.prefs.activation;
  const set = keySetter(props, "activation");
  const on = (name: TriggerName) => activation.enabledTriggers.includes(name);
  const toggle = (name: TriggerName) => (next: boolean) =>
    set("enabledTriggers", setTrigger(activation.enabledTriggers, name, next));

  return (
    <div className="flex flex-col gap-5">
      <SettingSection title={t("settings.clutchKeyTitle")} description={t("settings.clutchKeyDescription")}>
        <SettingRow
          icon="keyboard"
          label={t("settings.clutchKey")}
          control={<Switch label={t("settings.clutchKey")} checked={on("clutchKey")} onChange={toggle("clutchKey")} />}
        />
        {on("clutchKey") && (
          <SettingRow
            label={t("settings.clutchKeyPicker")}
            hint={t("settings.clutchKeyPickerHint")}
            control={
              <KeyComboRecorder
                value={activation.clutchKey}
                allowSingleModifier
                onChange={(combo) => set("clutchKey", combo)}
              />
            }
          />
        )}
      </SettingSection>

      <SettingSection title={t("settings.dwellEdgeTitle")} description={t("settings.dwellEdgeDescription")}>
        <SettingRow
          icon="bolt"
          label={t("settings.dwellEdge")}
          hint={t("settings.dwellEdgeHint")}
          control={<Switch label={t("settings.dwellEdge")} checked={on("dwellEdge")} onChange={toggle("dwellEdge")} />}
        />
      </SettingSection>

      <SettingSection
        title={t("settings.suppressInFullscreenTitle")}
        description={t("settings.suppressInFullscreenDescription")}
      >
        <SettingRow
          icon="monitor"
          label={t("settings.suppressInFullscreen")}
          hint={t("settings.suppressInFullscreenHint")}
          control={
            <Switch
              label={t("settings.suppressInFullscreen")}
              checked={activation.suppressInFullscreen}
              onChange={(v) => set("suppressInFullscreen", v)}
            />
          }
        />
      </SettingSection>
    </div>
  );
}
