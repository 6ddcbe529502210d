import { Children, type ReactNode } from "react";

export interface SettingSectionProps {
  title?: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
}

export function SettingSection({ title, description, children }: SettingSectionProps) {
  const rows = Children.toArray(children);
  return (
    <section>
      {(title || description) && (
        <header className="mb-2 flex flex-col gap-0.5 px-1">
          {title && <h2 className="text-title m-0">{title}</h2>}
          {description && <p className="text-hint m-0">{description}</p>}
        </header>
      )}
      <div className="divide-y divide-(--color-border) rounded-(--radius-control) border border-(--color-border) bg-(--color-surface-2) px-3.5">
        {rows}
      </div>
    </section>
  );
}
