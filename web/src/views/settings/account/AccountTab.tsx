import type { ReactNode } from "react";

// A column of two slots: the updates section, then the help section.
export function AccountTab({ updates, help }: { updates?: ReactNode; help?: ReactNode }) {
  return (
    <div className="flex flex-col gap-5">
      {updates}
      {help}
    </div>
  );
}
