import { useEffect } from "react";
import { currentWindow, invoke } from "../bridge";
import { logoLight } from "../logo";
import { WindowFrame } from "./WindowFrame";

// Two animation frames after the first render. A page in a hidden window
// gets no animation frames, so there it waits for two timer turns instead.
function afterTwoFrames(run: () => void) {
  if (document.visibilityState === "visible") {
    requestAnimationFrame(() => requestAnimationFrame(run));
  } else {
    setTimeout(() => setTimeout(run, 0), 0);
  }
}

export function SettingsWindow() {
  useEffect(() => {
    invoke("start_activation").catch((error) => console.warn("[settings] start_activation:", error));
    const win = currentWindow();
    if (win.label !== "main") return;
    afterTwoFrames(() => {
      win
        .show()
        .then(() => win.setFocus())
        .catch((error) => console.warn("[settings] show:", error));
    });
  }, []);
  return (
    <div className="pc-settings-card" data-view="settings">
      <div className="pc-drag-area" onMouseDown={() => void currentWindow().startDragging().catch(() => {})} />
      <WindowFrame title="PebbleCove" logo={logoLight} />
    </div>
  );
}
