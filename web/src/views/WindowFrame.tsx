import type { ReactNode } from "react";

// The empty frame of a window until its view is filled in.
export function WindowFrame({ title, logo, children }: { title: string; logo?: string; children?: ReactNode }) {
  return (
    <div className="pc-frame">
      <header className="pc-frame-header">
        {logo && <img className="pc-frame-logo" src={logo} alt="" width={24} height={24} />}
        {title}
      </header>
      <main className="pc-frame-body">{children}</main>
    </div>
  );
}
