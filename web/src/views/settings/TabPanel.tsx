import type { ReactNode } from "react";
import { AnimatePresence, motion } from "motion/react";

const EASE = [0.2, 0.8, 0.2, 1] as const;

// The shown tab's content; a new tab fades in once the old one has faded out.
export function TabPanel({ active, reduced, children }: { active: string; reduced: boolean; children: ReactNode }) {
  return (
    <AnimatePresence mode="wait" initial={false}>
      <motion.div
        key={active}
        data-tab={active}
        initial={{ opacity: 0, y: 6 }}
        animate={{ opacity: 1, y: 0 }}
        exit={{ opacity: 0, y: -4 }}
        transition={{ duration: reduced ? 0 : 0.18, ease: EASE }}
      >
        {children}
      </motion.div>
    </AnimatePresence>
  );
}
