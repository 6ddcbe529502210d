import { useTranslation } from "react-i18next";
import { SettingRow, SettingSection, Slider } from "../../../controls";
import { keySetter, type TabProps } from "../tabs";
import { StorageSection } from "./StorageSection";

export function AdvancedTab(props: TabProps) {
  const { t } = useTranslation();
  const activation = props.prefs.activation;
  const set = keySetter(props, "activation");
  // The dwell controls only matter while the dwell trigger is on.
  const dwell = activation.enabledTriggers.includes("dwellEdge");
  const dwellHint = (hint: string) => (dwell ? hint : t("settings.dwellDisabledHint"));

  return (
    <div className="flex flex-col gap-5">
      <SettingSection title={t("settings.timing")} description={t("settings.timingHint")}>
        <SettingRow
          icon="sliders"
          label={t("settings.dwellTiming")}
          hint={dwellHint(t("settings.dwellTimingHint"))}
          control={
            <Slider
              label={t("settings.dwellTiming")}
              value={activation.dwellThresholdMs}
              min={100}
              max={2000}
              step={50}
              suffix="ms"
              disabled={!dwell}
              onChange={(v) => set("dwellThresholdMs", v)}
            />
          }
        />
      </SettingSection>

      <SettingSection title={t("settings.sensitivity")} description={t("settings.sensitivityHint")}>
        <SettingRow
          label={t("settings.dragThreshold")}
          hint={t("settings.dragThresholdHint")}
          control={
            <Slider
              label={t("settings.dragThreshold")}
              value={activation.dragDistanceThreshold}
              min={1}
              max={30}
              suffix="px"
              onChange={(v) => set("dragDistanceThreshold", v)}
            />
          }
        />
        <SettingRow
          label={t("settings.edgeMargin")}
          hint={dwellHint(t("settings.edgeMarginHint"))}
          control={
            <Slider
              label={t("settings.edgeMargin")}
              value={activation.edgeMarginPx}
              min={0}
              max={250}
              suffix="px"
              disabled={!dwell}
              onChange={(v) => set("edgeMarginPx", v)}
            />
          }
        />
      </SettingSection>

      <StorageSection general={props.prefs.general} setGeneral={keySetter(props, "general")} />
    </div>
  );
}
