import { useTranslation } from "react-i18next";
import { Dropdown, KeyComboRecorder, SettingRow, SettingSection, Slider } from "../../../controls";
import { showToast } from "../../../stores/notifyToast";
import type { DropZonePrefs, Edge } from "../../../types";
import { keySetter, type TabProps } from "../tabs";
import { ContextMenuEditor } from "./ContextMenuEditor";
import { EdgePreview } from "./EdgePreview";
import { PillInteractionSection } from "./PillInteractionSection";

const SLOT_LIMIT_MAX = 50;

export function DockTab(props: TabProps) {
  const { prefs, update } = props;
  const { t } = useTranslation();
  const dropZone = prefs.dropZone;
  const set = keySetter(props, "dropZone");

  // Only the bottom edge can be chosen; it moves the dwell trigger along.
  const chooseEdge = (edge: string) => {
    if (edge === "bottom") {
      update({ dropZone: { ...dropZone, edgeSide: "bottom" }, activation: { ...prefs.activation, dwellEdge: "bottom" } });
      return;
    }
    showToast("info", t("settings.edgeComingSoonToast"), t("settings.edgeComingSoonHint"));
  };

  return (
    <div className="flex flex-col gap-5">
      <SettingSection title={t("settings.placement")} description={t("settings.placementHint")}>
        <SettingRow
          icon="dock"
          label={t("settings.positionMode")}
          control={
            <Dropdown
              label={t("settings.positionMode")}
              value={dropZone.positionMode}
              options={[
                { value: "edge", label: t("settings.posEdge") },
                { value: "cursor", label: t("settings.posCursor") },
              ]}
              onChange={(v) => set("positionMode", v as DropZonePrefs["positionMode"])}
            />
          }
        />
        {dropZone.positionMode === "edge" && [
          <SettingRow
            key="edge"
            label={t("settings.dockEdgeSide")}
            hint={t("settings.dockEdgeSideHint")}
            control={
              <div className="flex items-center gap-2">
                <EdgePreview edge={dropZone.edgeSide as Edge} />
                <Dropdown
                  label={t("settings.dockEdgeSide")}
                  value={dropZone.edgeSide}
                  options={[
                    { value: "bottom", label: t("settings.edgeBottom") },
                    { value: "top", label: t("settings.edgeTopComingSoon") },
                    { value: "left", label: t("settings.edgeLeftComingSoon") },
                    { value: "right", label: t("settings.edgeRightComingSoon") },
                  ]}
                  onChange={chooseEdge}
                />
              </div>
            }
          />,
          <SettingRow
            key="alignment"
            label={t("settings.edgeAlignment")}
            hint={t("settings.edgeAlignmentHint")}
            control={
              <Dropdown
                label={t("settings.edgeAlignment")}
                value={dropZone.edgeAlignment}
                options={[
                  { value: "start", label: t("settings.alignStart") },
                  { value: "center", label: t("settings.alignCenter") },
                  { value: "end", label: t("settings.alignEnd") },
                ]}
                onChange={(v) => set("edgeAlignment", v as DropZonePrefs["edgeAlignment"])}
              />
            }
          />,
          <SettingRow
            key="distance"
            label={t("settings.edgeDistance")}
            hint={t("settings.edgeDistanceHint")}
            control={
              <Slider
                label={t("settings.edgeDistance")}
                value={dropZone.edgeDistancePx}
                min={0}
                max={100}
                suffix="px"
                onChange={(v) => set("edgeDistancePx", v)}
              />
            }
          />,
        ]}
      </SettingSection>

      <SettingSection title={t("settings.behavior")} description={t("settings.behaviorHint")}>
        <SettingRow
          label={t("settings.dragInMode")}
          hint={dropZone.dragInMode === "move" ? t("settings.dragInMoveHint") : t("settings.dragInCopyHint")}
          control={
            <Dropdown
              label={t("settings.dragInMode")}
              value={dropZone.dragInMode}
              options={[
                { value: "move", label: t("settings.dragInMove") },
                { value: "copy", label: t("settings.dragInCopy") },
              ]}
              onChange={(v) => set("dragInMode", v as DropZonePrefs["dragInMode"])}
            />
          }
        />
        <SettingRow
          label={t("settings.hideBehavior")}
          hint={dropZone.hideBehavior === "peek" ? t("settings.hidePeekHint") : t("settings.hideAutoHint")}
          control={
            <Dropdown
              label={t("settings.hideBehavior")}
              value={dropZone.hideBehavior}
              options={[
                { value: "autoHide", label: t("settings.hideAuto") },
                { value: "peek", label: t("settings.hidePeek") },
              ]}
              onChange={(v) => set("hideBehavior", v as DropZonePrefs["hideBehavior"])}
            />
          }
        />
        <SettingRow
          icon="keyboard"
          label={t("settings.toggleHotkey")}
          hint={t("settings.toggleHotkeyHint")}
          control={<KeyComboRecorder value={dropZone.toggleHotkey} onChange={(combo) => set("toggleHotkey", combo)} />}
        />
      </SettingSection>

      <PillInteractionSection dropZone={dropZone} set={set} />

      <SettingSection title={t("settings.capacity")} description={t("settings.capacityHint")}>
        <SettingRow
          label={t("settings.stashLimit")}
          control={
            <Slider
              label={t("settings.stashLimit")}
              value={Math.min(prefs.general.stashSlotLimit, SLOT_LIMIT_MAX)}
              min={1}
              max={SLOT_LIMIT_MAX}
              onChange={(v) => keySetter(props, "general")("stashSlotLimit", v)}
            />
          }
        />
      </SettingSection>

      <ContextMenuEditor prefs={prefs} update={update} />
    </div>
  );
}
