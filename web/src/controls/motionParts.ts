// What the controls animate with once it has loaded (see motionLater).
export { motion } from "motion/react";
