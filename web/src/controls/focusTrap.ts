// Keeps Tab and Shift+Tab inside an open dialog: from its last control Tab
// goes to its first, from its first Shift+Tab to its last, and from anywhere
// outside (or the dialog itself) into it.

// The index of the control to focus instead of the engine's next one, or
// null to let the engine move the focus.
export function trappedTabTarget(count: number, activeIndex: number, backwards: boolean): number | null {
  if (count === 0) return -1; // nothing to reach: the focus stays where it is
  if (activeIndex < 0) return backwards ? count - 1 : 0;
  if (backwards && activeIndex === 0) return count - 1;
  if (!backwards && activeIndex === count - 1) return 0;
  return null;
}

const FOCUSABLE = "button, input, select, textarea, a[href], iframe, [tabindex]";

export function tabbableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (e) => e.tabIndex >= 0 && !(e as HTMLButtonElement).disabled && e.getClientRects().length > 0,
  );
}

// Shift+Tab comes as the key ISO_Left_Tab on X11, which the engine may not
// name "Tab"; its code is still the Tab key's.
export function isTabKey(e: Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "altKey" | "metaKey">): boolean {
  return (e.key === "Tab" || e.code === "Tab") && !e.ctrlKey && !e.altKey && !e.metaKey;
}

// Tab key handling for `root`; true when the key was taken.
export function trapTab(root: HTMLElement, e: KeyboardEvent): boolean {
  if (!isTabKey(e)) return false;
  const controls = tabbableIn(root);
  const target = trappedTabTarget(controls.length, controls.indexOf(document.activeElement as HTMLElement), e.shiftKey);
  if (target === null) return false;
  e.preventDefault();
  if (target >= 0) controls[target].focus();
  return true;
}
