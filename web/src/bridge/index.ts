// The page's client of the back end: invoke, listen, emit, current window.

import { send } from "./transport";

export { emit, listen, installReceiver, type EventRecord, type Unlisten } from "./events";
export { currentWindow, currentWindowLabel, type CurrentWindow } from "./window";
export { startFileDrag, type DragEvent, type DragMode } from "./drag";

// Invokes a command by name with one object of camelCase arguments.
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return send(cmd, args) as Promise<T>;
}
