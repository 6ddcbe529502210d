// Whether the page is shown, and a way to hear it change: the document's
// visibility in a window, a fake in tests (and always shown without a
// document).

export interface Visibility {
  visible(): boolean;
  onChange(run: () => void): () => void;
}

export const documentVisibility: Visibility = {
  visible: () => typeof document === "undefined" || document.visibilityState === "visible",
  onChange(run) {
    if (typeof document === "undefined") return () => {};
    document.addEventListener("visibilitychange", run);
    return () => document.removeEventListener("visibilitychange", run);
  },
};
