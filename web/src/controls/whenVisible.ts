// Runs once the page is visible (its window has been mapped): at once when
// it already is. Answers a function that cancels a run still waiting.
export function whenVisible(run: () => void): () => void {
  if (typeof document === "undefined" || document.visibilityState === "visible") {
    run();
    return () => {};
  }
  const seen = () => {
    if (document.visibilityState !== "visible") return;
    document.removeEventListener("visibilitychange", seen);
    run();
  };
  document.addEventListener("visibilitychange", seen);
  return () => document.removeEventListener("visibilitychange", seen);
}
