import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { reducedMotionNow } from "../stores/reducedMotion";

// The framed window surface: a translucent card inside 20px of window. It
// plays the notch reveal once, or fades in when motion is reduced (a script
// animation: the reduced-motion style rules shorten the CSS ones to nothing).
export function WindowFrame({ children, className = "" }: { children?: ReactNode; className?: string }) {
  const [reduced] = useState(reducedMotionNow);
  const frame = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (reduced) frame.current?.animate?.([{ opacity: 0 }, { opacity: 1 }], { duration: 200, easing: "linear" });
  }, [reduced]);
  const card = `material-card relative flex h-full flex-col overflow-hidden rounded-(--radius-card) shadow-(--shadow-card) ${className}`;
  return (
    <div className="box-border h-full p-5">
      <div ref={frame} className={reduced ? card : `${card} pc-notch-reveal`}>
        {children}
      </div>
    </div>
  );
}
