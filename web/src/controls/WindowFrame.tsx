import { useState, type ReactNode } from "react";
import { motion } from "motion/react";
import { reducedMotionNow } from "../stores/reducedMotion";

// The framed window surface: a translucent card inside 20px of window. It
// plays the notch reveal once, or fades in when motion is reduced.
export function WindowFrame({ children, className = "" }: { children?: ReactNode; className?: string }) {
  const [reduced] = useState(reducedMotionNow);
  const card = `material-card relative flex h-full flex-col overflow-hidden rounded-(--radius-card) shadow-(--shadow-card) ${className}`;
  return (
    <div className="box-border h-full p-5">
      {reduced ? (
        <motion.div
          className={card}
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          transition={{ duration: 0.2, ease: "linear" }}
        >
          {children}
        </motion.div>
      ) : (
        <div className={`${card} pc-notch-reveal`}>{children}</div>
      )}
    </div>
  );
}
