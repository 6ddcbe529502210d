// Dragging staged files out of the window through the drag-out plug-in.

import { listen } from "./events";
import { send } from "./transport";

export interface DragEvent {
  result?: string;
  [key: string]: unknown;
}

export type DragMode = "copy" | "move";

let channels = 0;

// The plug-in reports the drag's outcome as events on the channel named in
// "onEvent"; without a handler they are ignored. Resolves when the plug-in
// has answered (the drag began); rejects with its error text.
export async function startFileDrag(
  paths: string[],
  image: string,
  mode?: DragMode,
  onEvent?: (event: DragEvent) => void,
): Promise<void> {
  const channel = `pebblecove://drag/${++channels}`;
  const unlisten = onEvent ? await listen<DragEvent>(channel, (e) => onEvent(e.payload)) : null;
  try {
    await send("plugin:drag|start_drag", {
      item: paths,
      image,
      options: mode === undefined ? {} : { mode },
      onEvent: channel,
    });
  } catch (error) {
    await unlisten?.();
    throw error;
  }
}
