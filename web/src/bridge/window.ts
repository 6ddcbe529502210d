// The window that runs this page.

import { listen, type Unlisten } from "./events";
import { send } from "./transport";

export interface CurrentWindow {
  label: string;
  show(): Promise<void>;
  hide(): Promise<void>;
  setFocus(): Promise<void>;
  minimize(): Promise<void>;
  close(): Promise<void>;
  setIgnoreCursorEvents(ignore: boolean): Promise<void>;
  // For a window shaped by its page: the rounded boxes it shows (window pixels).
  setShape(rects: { x: number; y: number; width: number; height: number; radius?: number }[]): Promise<void>;
  startDragging(): Promise<void>;
  onFocusChanged(handler: (focused: boolean) => void): Promise<Unlisten>;
}

export function currentWindowLabel(): string {
  return globalThis.window?.__PEBBLECOVE_METADATA__?.currentWindow?.label ?? "";
}

export function currentWindow(): CurrentWindow {
  const label = currentWindowLabel();
  // Window commands always act on the calling window.
  const call = async (name: string, args: Record<string, unknown> = {}) => {
    await send(`plugin:window|${name}`, args);
  };
  return {
    label,
    show: () => call("show"),
    hide: () => call("hide"),
    setFocus: () => call("set_focus"),
    minimize: () => call("minimize"),
    close: () => call("close"),
    setIgnoreCursorEvents: (ignore) => call("set_ignore_cursor_events", { value: ignore }),
    setShape: (rects) => call("set_shape", { rects }),
    startDragging: () => call("start_dragging"),
    onFocusChanged: async (handler) => {
      const focus = await listen("pebblecove://focus", () => handler(true));
      const blur = await listen("pebblecove://blur", () => handler(false));
      return async () => {
        await focus();
        await blur();
      };
    },
  };
}
