import { useTranslation } from "react-i18next";
import { startWindowDrag } from "../../controls";
import { Icon } from "../../icons/Icon";
import { useAppearanceSync, useThemeSync } from "../../stores/appearance";

export function QuickPreviewWindow() {
  const { t } = useTranslation();
  useThemeSync();
  useAppearanceSync();
  return (
    <div
      data-view="preview"
      className="material-card flex h-full flex-col overflow-hidden rounded-[16px]"
      onMouseDown={startWindowDrag}
    >
      <header
        className="flex items-center gap-2 border-b border-(--color-border) px-4 py-3"
        onMouseDown={startWindowDrag}
      >
        <Icon name="image" size={14} strokeWidth={1.6} />
        <span className="truncate text-[13px] font-semibold text-(--color-text)">{t("status.loading")}</span>
      </header>
    </div>
  );
}
