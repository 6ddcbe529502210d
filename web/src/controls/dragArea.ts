import type { MouseEvent } from "react";
import { currentWindow } from "../bridge";
import { warnIgnored } from "../stores/backend";

// A primary press on the element itself (not a child) moves the window.
export function startWindowDrag(event: MouseEvent<HTMLElement>): void {
  if (event.button !== 0 || event.target !== event.currentTarget) return;
  currentWindow()
    .startDragging()
    .catch(warnIgnored("start_dragging"));
}
