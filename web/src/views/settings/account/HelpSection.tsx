import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button, SettingRow, SettingSection } from "../../../controls";
import { Icon } from "../../../icons/Icon";
import { useBackend, warnIgnored } from "../../../stores/backend";
import { BugReportDialog } from "./BugReportDialog";

export function HelpRows({ onReportBug, onBrowseRoadmap }: { onReportBug(): void; onBrowseRoadmap(): void }) {
  const { t } = useTranslation();
  return (
    <SettingSection title={t("settings.help.title")} description={t("settings.help.description")}>
      <SettingRow
        icon="bolt"
        label={t("settings.help.reportBug")}
        hint={t("settings.help.reportBugHint")}
        control={
          <Button variant="primary" leading={<Icon name="bolt" size={13} />} onClick={onReportBug}>
            {t("settings.help.reportBug")}
          </Button>
        }
      />
      <SettingRow
        icon="sparkle"
        label={t("settings.help.requestFeature")}
        hint={t("settings.help.requestFeatureHint")}
        control={
          <Button variant="secondary" leading={<Icon name="external" size={13} />} onClick={onBrowseRoadmap}>
            {t("settings.help.browseRoadmap")}
          </Button>
        }
      />
    </SettingSection>
  );
}

// The Account tab's feedback block: the bug-report dialog and the roadmap.
export function HelpSection() {
  const [open, setOpen] = useState(false);
  const backend = useBackend();
  return (
    <>
      <HelpRows
        onReportBug={() => setOpen(true)}
        // A failure shows nothing.
        onBrowseRoadmap={() => void backend.invoke("open_roadmap_url").catch(warnIgnored("open_roadmap_url"))}
      />
      <BugReportDialog open={open} onClose={() => setOpen(false)} />
    </>
  );
}
