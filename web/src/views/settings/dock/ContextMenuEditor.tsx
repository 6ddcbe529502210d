import { useState, type DragEvent } from "react";
import { useTranslation } from "react-i18next";
import { SettingRow, SettingSection, Switch } from "../../../controls";
import { Icon } from "../../../icons/Icon";
import type { ContextMenuPrefs } from "../../../types";
import type { TabProps } from "../tabs";
import { ContextMenuPreview } from "./ContextMenuPreview";
import {
  actionLabelKey,
  addableActions,
  DEFAULT_ACTIONS,
  dropAction,
  listDropPosition,
  menuPreview,
  moveAction,
  shownActions,
  type MenuAction,
} from "./contextMenu";

const iconButton =
  "pc-focus flex h-6 w-6 items-center justify-center rounded-[6px] hover:bg-(--color-surface-2) disabled:opacity-30 disabled:hover:bg-transparent";

function DropBar() {
  return <div className="my-0.5 h-1 rounded-full bg-(--color-accent)" data-drop-bar />;
}

export function ContextMenuEditor({ prefs, update }: TabProps) {
  const { t } = useTranslation();
  const menu = prefs.contextMenu;
  const shown = shownActions(menu.actions);
  const addable = addableActions(shown);
  const [dragged, setDragged] = useState<MenuAction | null>(null);
  const [position, setPosition] = useState<number | null>(null);

  const store = (change: Partial<ContextMenuPrefs>) => update({ contextMenu: { ...menu, ...change } });
  const storeActions = (actions: MenuAction[]) => store({ actions });

  const endDrag = () => {
    setDragged(null);
    setPosition(null);
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    const next = dropAction(shown, dragged, position);
    if (next) storeActions(next);
    endDrag();
  };
  const preview = menuPreview(shown, menu.showMore);

  return (
    <SettingSection title={t("settings.contextMenu.title")} description={t("settings.contextMenu.hint")}>
      <SettingRow
        label={t("settings.contextMenu.showMore")}
        hint={t("settings.contextMenu.showMoreHint")}
        control={
          <Switch
            label={t("settings.contextMenu.showMore")}
            checked={menu.showMore}
            onChange={(v) => store({ showMore: v })}
          />
        }
      />
      <div className="flex flex-col gap-3 py-2.5">
        <div
          className="flex flex-col gap-1.5"
          data-menu-list
          onDragOver={(e) => {
            if (!dragged) return;
            e.preventDefault();
            setPosition((p) => listDropPosition(p, shown.length));
          }}
          onDrop={onDrop}
        >
          {shown.length === 0 && (
            <p className="m-0 rounded-[10px] border border-(--color-border) bg-(--color-surface) px-3 py-2 text-[12px] text-(--color-text-secondary)">
              {t("settings.contextMenu.noVisibleActions")}
            </p>
          )}
          {shown.map((action, i) => (
            <div key={action}>
              {dragged && position === i && <DropBar />}
              <div
                draggable
                data-action={action}
                onDragStart={(e) => {
                  setDragged(action);
                  e.dataTransfer.setData("text/plain", action);
                  e.dataTransfer.effectAllowed = "move";
                }}
                onDragOver={(e) => {
                  if (!dragged) return;
                  e.preventDefault();
                  e.stopPropagation();
                  setPosition(i);
                }}
                onDragEnd={endDrag}
                className={`flex cursor-grab items-center gap-2 rounded-[10px] border border-(--color-border) px-3 py-1.5 ${
                  dragged === action ? "bg-(--color-surface-2) opacity-60" : "bg-(--color-surface)"
                }`}
              >
                <span className="text-[12px] text-(--color-text-secondary) select-none" aria-hidden="true">
                  ⋮⋮
                </span>
                <span className="min-w-0 flex-1 truncate text-[13px] text-(--color-text)">{t(actionLabelKey(action))}</span>
                <button
                  type="button"
                  aria-label={t("settings.contextMenu.moveUp")}
                  disabled={i === 0}
                  onClick={() => storeActions(moveAction(shown, i, -1))}
                  className={iconButton}
                >
                  <Icon name="chevron" size={14} style={{ transform: "rotate(180deg)" }} />
                </button>
                <button
                  type="button"
                  aria-label={t("settings.contextMenu.moveDown")}
                  disabled={i === shown.length - 1}
                  onClick={() => storeActions(moveAction(shown, i, 1))}
                  className={iconButton}
                >
                  <Icon name="chevron" size={14} />
                </button>
                <button
                  type="button"
                  aria-label={t("settings.contextMenu.removeAction")}
                  onClick={() => storeActions(shown.filter((a) => a !== action))}
                  className={`${iconButton} text-(--color-text-secondary)`}
                >
                  <Icon name="close" size={14} />
                </button>
              </div>
            </div>
          ))}
          {dragged && position === shown.length && <DropBar />}
        </div>

        <div className="flex flex-col gap-2">
          <div className="flex items-center justify-between">
            <span className="text-[11px] tracking-wider text-(--color-text-secondary) uppercase">
              {t("settings.contextMenu.addAction")}
            </span>
            <button
              type="button"
              onClick={() => storeActions([...DEFAULT_ACTIONS])}
              className="pc-focus rounded-[4px] text-[11px] text-(--color-text-secondary) hover:underline"
            >
              {t("settings.contextMenu.resetDefaults")}
            </button>
          </div>
          {addable.length === 0 ? (
            <p className="m-0 text-[12px] text-(--color-text-secondary) italic">{t("settings.contextMenu.noHidden")}</p>
          ) : (
            <div className="flex flex-wrap gap-2">
              {addable.map((action) => (
                <button
                  key={action}
                  type="button"
                  onClick={() => storeActions([...shown, action])}
                  className="pc-focus rounded-[10px] border border-(--color-border) bg-(--color-surface) px-2.5 py-1 text-[12px] text-(--color-text) hover:bg-(--color-surface-2)"
                >
                  + {t(actionLabelKey(action))}
                </button>
              ))}
            </div>
          )}
        </div>

        <ContextMenuPreview actions={preview.actions} more={preview.more} />
      </div>
    </SettingSection>
  );
}
