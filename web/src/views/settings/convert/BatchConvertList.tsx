import { useTranslation } from "react-i18next";
import { Button } from "../../../controls";
import { Icon } from "../../../icons/Icon";
import { fileTypeIcon } from "../../../icons/fileTypeIcon";
import type { StashItem } from "../../../types";

export interface BatchConvertListProps {
  items: readonly StashItem[];
  selected: readonly string[];
  onToggle(id: string): void;
  onSelectAll(): void;
  onClear(): void;
  onConvert(): void;
}

export function BatchConvertList({ items, selected, onToggle, onSelectAll, onClear, onConvert }: BatchConvertListProps) {
  const { t } = useTranslation();
  if (items.length === 0) {
    return <p className="m-0 py-2.5 text-[12px] text-(--color-text-tertiary)">{t("convert.settings.noItems")}</p>;
  }
  return (
    <div className="flex flex-col gap-2 py-2.5">
      <ul className="m-0 flex max-h-[180px] list-none flex-col gap-0.5 overflow-y-auto p-0" data-batch-list>
        {items.map((item) => {
          const ticked = selected.includes(item.id);
          return (
            <li key={item.id}>
              <label
                className={`flex cursor-pointer items-center gap-2 rounded-[8px] px-1.5 py-1 ${
                  ticked ? "bg-(--color-surface-2)" : ""
                }`}
              >
                <input
                  type="checkbox"
                  checked={ticked}
                  onChange={() => onToggle(item.id)}
                  className="h-3.5 w-3.5 shrink-0"
                />
                <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-[6px] bg-(--color-surface) text-(--color-text-secondary)">
                  <Icon name={fileTypeIcon(item.name)} size={12} />
                </span>
                <span className="min-w-0 flex-1 truncate text-[12px] text-(--color-text)">{item.name}</span>
              </label>
            </li>
          );
        })}
      </ul>
      <div className="flex items-center justify-between gap-2">
        <div className="flex gap-1">
          <Button variant="ghost" onClick={onSelectAll}>
            {t("convert.settings.selectAll")}
          </Button>
          <Button variant="ghost" onClick={onClear}>
            {t("convert.settings.clearSelection")}
          </Button>
        </div>
        <Button variant="primary" disabled={selected.length === 0} onClick={onConvert}>
          {t("convert.settings.convertSelected")} ({selected.length})
        </Button>
      </div>
    </div>
  );
}
