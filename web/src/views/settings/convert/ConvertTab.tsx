import { useState } from "react";
import { useTranslation } from "react-i18next";
import { AnimatePresence, motion } from "motion/react";
import { Button, SettingSection } from "../../../controls";
import { Icon } from "../../../icons/Icon";
import { useCommandQuery } from "../../../stores/commandQuery";
import type { QuickConvertPreset, StashItem } from "../../../types";
import type { TabProps } from "../tabs";
import { BatchConvertList } from "./BatchConvertList";
import { addPreset, changePreset, removePreset, toggleSelected } from "./conversion";
import { useConvertDialogStore } from "./convertDialogStore";
import { QuickPresetEditor } from "./QuickPresetEditor";

const NO_ITEMS: StashItem[] = [];

// The stash list, asked at mount and again on each stash change; a failure
// keeps the list held.
function useStashItems(): StashItem[] {
  const { data } = useCommandQuery("get_stash_items", {}, { refreshOn: "stash-changed", keepLastAnswer: true });
  return Array.isArray(data) ? data : NO_ITEMS;
}

export function ConvertTab({ prefs, update }: TabProps) {
  const { t } = useTranslation();
  const items = useStashItems();
  // Kept while the tab is shown, also for ids that left the stash.
  const [selected, setSelected] = useState<string[]>([]);
  const presets = prefs.conversion.quickPresets;
  const writePresets = (quickPresets: QuickConvertPreset[]) =>
    update({ conversion: { ...prefs.conversion, quickPresets } });

  return (
    <div className="flex flex-col gap-5">
      <SettingSection title={t("convert.settings.batch")} description={t("convert.settings.batchDescription")}>
        <BatchConvertList
          items={items}
          selected={selected}
          onToggle={(id) => setSelected((s) => toggleSelected(s, id))}
          onSelectAll={() => setSelected(items.map((i) => i.id))}
          onClear={() => setSelected([])}
          onConvert={() => useConvertDialogStore.getState().openFor(selected)}
        />
      </SettingSection>

      <SettingSection title={t("convert.settings.presets")} description={t("convert.settings.presetsDescription")}>
        <div className="flex flex-col gap-2 py-2.5">
          <AnimatePresence initial={false}>
            {presets.map((preset) => (
              <motion.div
                key={preset.id}
                layout
                initial={{ opacity: 0, y: 4 }}
                animate={{ opacity: 1, y: 0, scale: 1 }}
                exit={{ opacity: 0, scale: 0.98 }}
                transition={{ duration: 0.14 }}
              >
                <QuickPresetEditor
                  preset={preset}
                  onChange={(change) => writePresets(changePreset(presets, preset.id, change))}
                  onRemove={() => writePresets(removePreset(presets, preset.id))}
                />
              </motion.div>
            ))}
          </AnimatePresence>
          {presets.length === 0 && <p className="text-hint m-0">{t("convert.settings.noPresets")}</p>}
          <Button
            variant="secondary"
            className="self-start"
            leading={<Icon name="sparkle" size={12} />}
            onClick={() => writePresets(addPreset(presets, Date.now()))}
          >
            {t("convert.settings.addPreset")}
          </Button>
        </div>
      </SettingSection>
    </div>
  );
}
