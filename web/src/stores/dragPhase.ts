// The phase of the last activation event the settings window heard.

import { create } from "zustand";
import type { ActivationEvent, DragPhase } from "../types";

const PHASES: readonly DragPhase[] = ["idle", "dragging", "activated"];

export interface DragPhaseState {
  dragPhase: DragPhase;
  setEvent(event: ActivationEvent): void;
}

export const useDragPhaseStore = create<DragPhaseState>()((set) => ({
  dragPhase: "idle",
  setEvent: (event) => {
    if (PHASES.includes(event?.phase)) set({ dragPhase: event.phase });
  },
}));
