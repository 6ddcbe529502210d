import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../../controls/Button";
import { SettingSection } from "../../../controls/SettingSection";
import { useBackend, warnIgnored, type Invoke } from "../../../stores/backend";
import { useNotificationHistoryStore } from "../../../stores/history";
import type { NotificationKind } from "../../../types";
import { ageText } from "./format";

const DOT: Partial<Record<NotificationKind, string>> = { error: "var(--color-danger)", warn: "#ffb340" };
const AGE_REFRESH_MS = 30_000;

// Empties the shown list only once the back end has emptied its own.
export async function clearHistory(call: Invoke, clear: () => void): Promise<void> {
  try {
    await call("clear_notification_history");
    clear();
  } catch (failure) {
    // The history stays, here and in the back end.
    warnIgnored("clear_notification_history")(failure);
  }
}

export function NotificationHistoryList() {
  const { t } = useTranslation();
  const items = useNotificationHistoryStore((s) => s.items);
  const backend = useBackend();
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), AGE_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);

  return (
    <SettingSection title={t("settings.notifications.title")} description={t("settings.notifications.description")}>
      {items.length === 0 ? (
        <p className="text-hint m-0 py-2.5 text-(--color-text-tertiary)!">{t("settings.notifications.empty")}</p>
      ) : (
        <div className="flex flex-col gap-2 py-2.5">
          <ul className="m-0 flex max-h-[220px] list-none flex-col gap-1 overflow-y-auto p-0" data-history>
            {items.map((entry) => (
              <li key={entry.id} className="flex items-center gap-2 rounded-[10px] bg-(--color-surface) px-2 py-1.5">
                <span
                  className="h-2 w-2 shrink-0 rounded-full"
                  style={{ background: DOT[entry.kind] ?? "var(--color-accent)" }}
                />
                <div className="min-w-0 flex-1">
                  <div className="truncate text-[12px] font-medium text-(--color-text)">{entry.title}</div>
                  {entry.message && (
                    <div className="truncate text-[11px] text-(--color-text-secondary)">{entry.message}</div>
                  )}
                </div>
                <span className="shrink-0 text-[10px] text-(--color-text-tertiary) tabular-nums" data-age>
                  {ageText(now, entry.at)}
                </span>
              </li>
            ))}
          </ul>
          <Button
            variant="ghost"
            className="self-start"
            onClick={() => void clearHistory(backend.invoke, useNotificationHistoryStore.getState().clear)}
          >
            {t("settings.notifications.clear")}
          </Button>
        </div>
      )}
    </SettingSection>
  );
}
