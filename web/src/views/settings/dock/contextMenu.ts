// The right-click menu's action list as the editor edits it.

export const CANONICAL_ACTIONS = [
  "open",
  "convert",
  "resize",
  "removeMetadata",
  "compress",
  "extract",
  "duplicate",
  "release",
  "deleteFile",
  "revealInFolder",
  "copyPath",
  "share",
  "email",
  "moveLeft",
  "moveRight",
] as const;

export type MenuAction = (typeof CANONICAL_ACTIONS)[number];

export const DEFAULT_ACTIONS: MenuAction[] = [
  "open",
  "convert",
  "extract",
  "moveLeft",
  "moveRight",
  "duplicate",
  "release",
  "deleteFile",
];

// The stored list without the names the back end did not recognise.
export function shownActions(stored: readonly string[]): MenuAction[] {
  return stored.filter((a): a is MenuAction => a !== "unknown" && (CANONICAL_ACTIONS as readonly string[]).includes(a));
}

export function addableActions(shown: readonly string[]): MenuAction[] {
  return CANONICAL_ACTIONS.filter((a) => !shown.includes(a));
}

// Swaps the action at `index` with its neighbour; out of range changes nothing.
export function moveAction(list: readonly MenuAction[], index: number, delta: -1 | 1): MenuAction[] {
  const to = index + delta;
  const next = [...list];
  if (index < 0 || index >= list.length || to < 0 || to >= list.length) return next;
  [next[index], next[to]] = [next[to], next[index]];
  return next;
}

// While dragging over the list but outside every row, the drop goes to the
// end unless a row already set a position.
export function listDropPosition(current: number | null, length: number): number {
  return current ?? length;
}

// Puts the dragged action before the row at `position` (the list's length
// means last). Null when there is nothing to drop.
export function dropAction(
  list: readonly MenuAction[],
  dragged: string | null,
  position: number | null,
): MenuAction[] | null {
  if (dragged === null || position === null) return null;
  const from = list.indexOf(dragged as MenuAction);
  if (from < 0) return null;
  const next = list.filter((_, i) => i !== from);
  next.splice(from < position ? position - 1 : position, 0, list[from]);
  return next;
}

export interface MenuPreview {
  actions: MenuAction[];
  more: boolean;
}

// "More…" follows only when it is on and some action is left out.
export function menuPreview(shown: MenuAction[], showMore: boolean): MenuPreview {
  return { actions: shown, more: showMore && addableActions(shown).length > 0 };
}

export function actionLabelKey(action: MenuAction): string {
  return `settings.contextMenu.actions.${action}`;
}
