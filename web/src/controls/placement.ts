// Where a drop-down menu opens, measured once when it opens.

export interface TriggerBox {
  top: number;
  bottom: number;
  right: number;
  width: number;
}

export interface MenuPlacement {
  up: boolean;
  // Fixed-position offsets: from the window's top when opening down, from
  // its bottom when opening up; the right edge lines up with the trigger's.
  top?: number;
  bottom?: number;
  right: number;
  minWidth: number;
}

const GAP = 6;
const ROOM_BELOW = 200;
const MIN_WIDTH = 140;

export function menuPlacement(trigger: TriggerBox, windowWidth: number, windowHeight: number): MenuPlacement {
  const up = windowHeight - trigger.bottom < ROOM_BELOW;
  const right = windowWidth - trigger.right;
  const minWidth = Math.max(trigger.width, MIN_WIDTH);
  return up
    ? { up, bottom: windowHeight - trigger.top + GAP, right, minWidth }
    : { up, top: trigger.bottom + GAP, right, minWidth };
}

// Keyboard movement between the options of an open menu.
export function nextOptionIndex(current: number, count: number, key: string): number {
  if (count === 0) return -1;
  if (key === "ArrowDown") return current < 0 ? 0 : Math.min(count - 1, current + 1);
  if (key === "ArrowUp") return current < 0 ? count - 1 : Math.max(0, current - 1);
  return current;
}
