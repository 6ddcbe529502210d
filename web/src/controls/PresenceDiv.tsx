import type { HTMLAttributes, Ref } from "react";
import type { HTMLMotionProps } from "motion/react";
import { useMotion } from "./motionLater";

export type PresenceMotion = Pick<HTMLMotionProps<"div">, "initial" | "animate" | "exit" | "transition">;

// A div drawn while shown that enters and leaves with the animation library
// once it is in; until then (the window's first frame does not wait for the
// library) it comes and goes at once.
export function PresenceDiv({
  shown,
  motion,
  ...props
}: { shown: boolean; motion: PresenceMotion; ref?: Ref<HTMLDivElement> } & HTMLAttributes<HTMLDivElement>) {
  const m = useMotion();
  if (!m) return shown ? <div {...props} /> : null;
  return (
    <m.AnimatePresence>{shown && <m.motion.div {...(props as HTMLMotionProps<"div">)} {...motion} />}</m.AnimatePresence>
  );
}
