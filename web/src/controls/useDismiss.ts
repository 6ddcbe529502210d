import { useEffect, useRef, type RefObject } from "react";

export type DismissHow = "press" | "escape";

// While open: a mouse press outside every given element, or Escape, calls
// onDismiss (the latest one given).
export function useDismiss(
  open: boolean,
  inside: readonly RefObject<HTMLElement | null>[],
  onDismiss: (how: DismissHow, event: Event) => void,
): void {
  const latest = useRef({ inside, onDismiss });
  latest.current = { inside, onDismiss };
  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      const target = e.target as Node;
      if (!latest.current.inside.some((r) => r.current?.contains(target))) latest.current.onDismiss("press", e);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") latest.current.onDismiss("escape", e);
    };
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);
}
