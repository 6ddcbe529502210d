// The windows built hidden that show themselves: each shows once its first
// view has drawn, so it never maps before its page has pixels (no black or
// empty frame first). The settings window has its own, later moment.

import type { CurrentWindow } from "./bridge/window";
import type { ViewName } from "./routes";

export const SHOWS_WHEN_DRAWN: ReadonlySet<ViewName> = new Set<ViewName>(["preview", "search"]);

// A hidden window's page gets no animation frames: two timer turns after
// the first commit (and once `look` has applied the stored theme, so the
// first frame is not in the other theme), its frame has been painted.
export function showWhenDrawn(
  view: ViewName,
  win: Pick<CurrentWindow, "show" | "setFocus">,
  look?: Promise<unknown>,
): void {
  if (!SHOWS_WHEN_DRAWN.has(view)) return;
  if (look) {
    // However long the back end takes: the show it is asked for waits as long.
    void look.catch(() => undefined).then(() => showWhenDrawn(view, win));
    return;
  }
  setTimeout(() => {
    setTimeout(() => {
      // The control the page focused while hidden takes the keys once the
      // window has the focus.
      const focused = typeof document === "undefined" ? null : document.activeElement;
      const refocus = () => {
        if (!focused) return;
        if (focused instanceof HTMLElement && focused !== document.body && document.activeElement !== focused) {
          focused.focus();
        }
      };
      if (focused) window.addEventListener("focus", refocus, { once: true });
      win
        .show()
        .then(() => win.setFocus())
        .then(refocus)
        .catch((error) => console.warn(`[${view}] show:`, error));
    }, 0);
  }, 0);
}
