import type { ReactNode } from "react";
import { useMotion } from "../../controls/motionLater";

const EASE = [0.2, 0.8, 0.2, 1] as const;

// The shown tab's content; a new tab fades in once the old one has faded out.
// Until the animation library is in (it loads once the window shows) the
// content is drawn still; it mounts once more when the library arrives.
export function TabPanel({ active, reduced, children }: { active: string; reduced: boolean; children: ReactNode }) {
  const m = useMotion();
  if (!m) {
    return (
      <div key={active} data-tab={active}>
        {children}
      </div>
    );
  }
  return (
    <m.AnimatePresence mode="wait" initial={false}>
      <m.motion.div
        key={active}
        data-tab={active}
        initial={{ opacity: 0, y: 6 }}
        animate={{ opacity: 1, y: 0 }}
        exit={{ opacity: 0, y: -4 }}
        transition={{ duration: reduced ? 0 : 0.18, ease: EASE }}
      >
        {children}
      </m.motion.div>
    </m.AnimatePresence>
  );
}
