import type { ReactNode } from "react";

// The empty frame of a window until its view is filled in.
export function WindowFrame({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="pc-frame">
      <header className="pc-frame-header">{title}</header>
      <main className="pc-frame-body">{children}</main>
    </div>
  );
}
