import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { reducedMotionNow } from "../stores/reducedMotion";

export type FrameEntrance = "reveal" | "fade" | "none";

// How the card comes in: the notch reveal, or a fade when motion is reduced.
// Without a compositor the window's transparent pixels show black, so a card
// fading in would show dark: it is there at once. (The reveal is left out by
// the style sheet while no compositor runs; one started later plays it.)
export function frameEntrance(reduced: boolean, composited: boolean): FrameEntrance {
  if (!reduced) return "reveal";
  return composited ? "fade" : "none";
}

// The native side marks the root data-compositor="off" when no compositor runs,
// or when the view paints without accelerated compositing.
function compositedNow(): boolean {
  return typeof document === "undefined" || document.documentElement.dataset.compositor !== "off";
}

// The framed window surface: a translucent card inside 20px of window. The
// fade is a script animation: the reduced-motion style rules shorten the CSS
// ones to nothing.
export function WindowFrame({ children, className = "" }: { children?: ReactNode; className?: string }) {
  const [entrance] = useState(() => frameEntrance(reducedMotionNow(), compositedNow()));
  const frame = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (entrance === "fade") {
      frame.current?.animate?.([{ opacity: 0 }, { opacity: 1 }], { duration: 200, easing: "linear" });
    }
  }, [entrance]);
  const card = `material-card relative flex h-full flex-col overflow-hidden rounded-(--radius-card) shadow-(--shadow-card) ${className}`;
  return (
    <div className="box-border h-full p-5">
      <div ref={frame} className={entrance === "reveal" ? `${card} pc-notch-reveal` : card}>
        {children}
      </div>
    </div>
  );
}
