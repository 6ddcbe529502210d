import type { ReactNode } from "react";
import { Icon } from "../icons/Icon";
import type { IconName } from "../icons/iconSet";

export interface SettingRowProps {
  label: ReactNode;
  hint?: ReactNode;
  control?: ReactNode;
  icon?: IconName;
  stacked?: boolean;
}

export function SettingRow({ label, hint, control, icon, stacked = false }: SettingRowProps) {
  const text = (
    <div className="flex min-w-0 items-start gap-2">
      {icon && (
        <span className="mt-0.5 flex h-5 w-5 shrink-0 items-center justify-center text-(--color-text-secondary)">
          <Icon name={icon} size={16} />
        </span>
      )}
      <div className="min-w-0">
        <div className={`text-body ${stacked ? "" : "truncate"}`}>{label}</div>
        {/* Long words (addresses in an error) break rather than run under the control. */}
        {hint && <div className="text-hint mt-0.5 wrap-anywhere">{hint}</div>}
      </div>
    </div>
  );
  if (stacked) {
    return (
      <div className="flex flex-col gap-2 py-2.5">
        {text}
        {control && <div className="w-full">{control}</div>}
      </div>
    );
  }
  return (
    <div className="flex items-center justify-between gap-4 py-2.5">
      <div className="min-w-0 flex-1">{text}</div>
      {control && <div className="flex shrink-0 items-center">{control}</div>}
    </div>
  );
}
