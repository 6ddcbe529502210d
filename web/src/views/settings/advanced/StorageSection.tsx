import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button, Modal, SettingRow, SettingSection, Slider } from "../../../controls";
import { useBackend, warnIgnored } from "../../../stores/backend";
import { useCommandQuery } from "../../../stores/commandQuery";
import type { GeneralPrefs } from "../../../types";
import { storageSizeText } from "./size";

export interface StorageSectionProps {
  general: GeneralPrefs;
  setGeneral<K extends keyof GeneralPrefs>(key: K, value: GeneralPrefs[K]): void;
}

// The stash's figures (asked at mount and on each stash change, the last
// answer kept on a failure), its time to live, its folder and emptying it.
export function StorageSection({ general, setGeneral }: StorageSectionProps) {
  const { t } = useTranslation();
  const backend = useBackend();
  const stats = useCommandQuery("get_stash_stats", {}, { refreshOn: "stash-changed", keepLastAnswer: true }).data;
  const [confirming, setConfirming] = useState(false);

  const figures = stats ? { count: stats.count, size: storageSizeText(stats.totalBytes) } : null;
  const clear = () => {
    setConfirming(false);
    // The figures are renewed by the "stash-changed" that follows.
    backend.invoke("clear_stash").catch(warnIgnored("clear_stash"));
  };
  const ttlText = (hours: number) =>
    hours > 0 ? `${hours}${t("settings.storage.ttlHoursSuffix")}` : `${hours} (${t("settings.storage.ttlNever")})`;

  return (
    <>
      <SettingSection title={t("settings.storage.title")} description={t("settings.storage.description")}>
        <SettingRow
          icon="image"
          label={t("settings.storage.stats")}
          hint={t("settings.storage.statsHint")}
          control={
            <span className="text-[12px] text-(--color-text-secondary) tabular-nums" data-stash-stats>
              {figures ? t("settings.storage.statsBytes", figures) : "…"}
            </span>
          }
        />
        <SettingRow
          icon="bolt"
          label={t("settings.storage.ttl")}
          hint={t("settings.storage.ttlHint")}
          control={
            <Slider
              label={t("settings.storage.ttl")}
              value={general.stashTtlHours}
              min={0}
              max={168}
              format={ttlText}
              onChange={(v) => setGeneral("stashTtlHours", v)}
            />
          }
        />
        <SettingRow
          icon="monitor"
          label={t("settings.storage.reveal")}
          hint={t("settings.storage.revealHint")}
          control={
            <Button variant="secondary" onClick={() => void backend.invoke("open_stash_folder").catch(warnIgnored("open_stash_folder"))}>
              {t("settings.storage.reveal")}
            </Button>
          }
        />
        <SettingRow
          icon="sparkle"
          label={t("settings.storage.clear")}
          hint={t("settings.storage.clearHint")}
          control={
            <Button variant="secondary" disabled={!figures || figures.count === 0} onClick={() => setConfirming(true)}>
              {t("settings.storage.clear")}
            </Button>
          }
        />
      </SettingSection>
      <Modal
        open={confirming}
        onClose={() => setConfirming(false)}
        width={380}
        title={t("settings.storage.confirmTitle")}
        subtitle={figures ? t("settings.storage.confirmSubtitle", figures) : undefined}
        footer={
          <>
            <Button variant="ghost" onClick={() => setConfirming(false)}>
              {t("settings.storage.confirmCancel")}
            </Button>
            <Button variant="danger" onClick={clear}>
              {t("settings.storage.confirmClear")}
            </Button>
          </>
        }
      >
        <p className="m-0 text-[12px] text-(--color-text-secondary)">{t("settings.storage.confirmBody")}</p>
      </Modal>
    </>
  );
}
