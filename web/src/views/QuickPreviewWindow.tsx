import { WindowFrame } from "./WindowFrame";

export function QuickPreviewWindow() {
  return (
    <div className="pc-card" data-view="preview">
      <WindowFrame title="Quick Preview" />
    </div>
  );
}
