import { useTranslation } from "react-i18next";
import { Icon } from "../../icons/Icon";

export function AccountButton({ shown, onOpen }: { shown: boolean; onOpen(): void }) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      aria-label={t("settings.tab.account")}
      aria-pressed={shown}
      onClick={onOpen}
      className={`pc-focus flex h-6 w-6 items-center justify-center rounded-full transition-colors duration-150 active:scale-95 ${
        shown
          ? "bg-[rgb(var(--accent-rgb,10_132_255)/0.14)] text-(--color-accent)"
          : "text-(--color-text-secondary) hover:bg-(--color-surface-2) hover:text-(--color-text)"
      }`}
    >
      <Icon name="user" size={14} strokeWidth={1.6} />
    </button>
  );
}
