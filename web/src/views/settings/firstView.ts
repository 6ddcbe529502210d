// Work the settings window's first frame does not need waits until the
// window has been asked to show, so it adds no render before that frame.

import { useEffect, useState } from "react";

let shown = false;
const waiting = new Set<() => void>();

// Runs run once the first view is shown (at once when it already is).
// Answers a function that cancels a run still waiting.
export function afterFirstView(run: () => void): () => void {
  if (shown) {
    run();
    return () => {};
  }
  waiting.add(run);
  return () => void waiting.delete(run);
}

// The window has been asked to show its first view.
export function firstViewShown(): void {
  if (shown) return;
  shown = true;
  const runs = Array.from(waiting);
  waiting.clear();
  for (const run of runs) run();
}

// For components: false until the first view is shown (true from the start
// once it has been). What it guards is drawn after the window's first frame.
export function useFirstViewShown(): boolean {
  const [now, setNow] = useState(shown);
  useEffect(() => (now ? undefined : afterFirstView(() => setNow(true))), [now]);
  return now;
}
