import { useTranslation } from "react-i18next";
import { startWindowDrag, WindowButtons, WindowFrame } from "../../controls";
import { Icon } from "../../icons/Icon";
import { useAppearanceSync, useThemeSync } from "../../stores/appearance";

export function StashSearchWindow() {
  const { t } = useTranslation();
  useThemeSync();
  useAppearanceSync();
  return (
    <WindowFrame>
      <div data-view="search" className="flex h-full flex-col">
        <header className="flex items-center justify-between px-5 pt-4 pb-3" onMouseDown={startWindowDrag}>
          <div className="flex items-center gap-2" onMouseDown={startWindowDrag}>
            <Icon name="search" size={14} />
            <span className="text-[13px] font-semibold" onMouseDown={startWindowDrag}>
              {t("search.title")}
            </span>
          </div>
          <WindowButtons minimizable={false} />
        </header>
      </div>
    </WindowFrame>
  );
}
