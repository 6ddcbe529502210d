// What the controls animate with once it has loaded (see motionLater).
export { AnimatePresence, motion } from "motion/react";
