import { useTranslation } from "react-i18next";
import { actionLabelKey, type MenuAction } from "./contextMenu";

const DANGER: readonly MenuAction[] = ["release", "deleteFile"];

// The dock's right-click menu as it will look, every listed action shown.
export function ContextMenuPreview({ actions, more }: { actions: readonly MenuAction[]; more: boolean }) {
  const { t } = useTranslation();
  const row = "cursor-default rounded-[6px] px-3 py-1 text-[13px] select-none";
  return (
    <div className="flex flex-col gap-1.5">
      <div className="text-[11px] tracking-wider text-(--color-text-secondary) uppercase">
        {t("settings.contextMenu.preview")}
      </div>
      <p className="m-0 text-[11px] text-(--color-text-secondary)">{t("settings.contextMenu.previewHint")}</p>
      <div
        className="material-popover flex w-fit max-w-full min-w-[180px] flex-col rounded-[10px] border px-1 py-1.5"
        data-menu-preview
      >
        {actions.length === 0 && !more ? (
          <span className={`${row} text-(--color-text-secondary) italic`}>—</span>
        ) : (
          <>
            {actions.map((a) => (
              <div
                key={a}
                className={`${row} hover:bg-(--color-accent) hover:text-(--color-accent-fg)! ${
                  DANGER.includes(a) ? "text-(--color-danger)" : "text-(--color-text)"
                }`}
              >
                {t(actionLabelKey(a))}
              </div>
            ))}
            {more && (
              <div className={`${row} text-(--color-text-secondary) italic hover:bg-(--color-accent) hover:text-(--color-accent-fg)`}>
                {t("settings.contextMenu.morePreviewLabel")}
              </div>
            )}
          </>
        )}
      </div>
    </div>
  );
}
