// The animation library as a chunk of its own, loaded once a view has
// rendered and its window shows: a window's first frame does not wait for it.

import { useEffect, useState } from "react";
import { whenVisible } from "./whenVisible";

type Motion = typeof import("./motionParts");

let loaded: Motion | null = null;
let pending: Promise<Motion> | null = null;

export function loadMotion(): Promise<Motion> {
  return (pending ??= import("./motionParts").then(
    (m) => (loaded = m),
    (error: unknown) => {
      pending = null;
      throw error;
    },
  ));
}

// The library once loaded (at once when it already was), else null.
export function useMotion(): Motion | null {
  const [motion, setMotion] = useState(loaded);
  useEffect(() => {
    if (motion) return;
    let live = true;
    const cancel = whenVisible(() =>
      loadMotion().then(
        (m) => live && setMotion(m),
        (error) => console.warn("[motion] load:", error),
      ),
    );
    return () => {
      live = false;
      cancel();
    };
  }, [motion]);
  return motion;
}
