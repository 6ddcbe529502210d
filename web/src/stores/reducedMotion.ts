// Whether motion should be reduced: the operating system asks for it, or the
// preferences do (the html attribute written by the appearance behaviour).

import { useEffect, useState } from "react";
import { osPrefersReducedMotion, REDUCED_MOTION_QUERY } from "./appearance";

export function reducedMotionNow(): boolean {
  return osPrefersReducedMotion() || document.documentElement.getAttribute("data-reduced-motion") === "true";
}

export function useReducedMotionQuery(): boolean {
  const [reduced, setReduced] = useState(reducedMotionNow);
  useEffect(() => {
    const update = () => setReduced(reducedMotionNow());
    update();
    const media = globalThis.matchMedia?.(REDUCED_MOTION_QUERY);
    media?.addEventListener("change", update);
    const observer = new MutationObserver(update);
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["data-reduced-motion"] });
    return () => {
      media?.removeEventListener("change", update);
      observer.disconnect();
    };
  }, []);
  return reduced;
}
