import { useEffect, useState } from "react";
import { useBackend } from "../../../stores/backend";
import { showToast } from "../../../stores/notifyToast";
import { usePrefsStore } from "../../../stores/prefs";
import { autoCheckEnabled, createUpdateAutoCheck, systemClock } from "./updates";

// The page-long background check: announces each new version once.
export function UpdateAutoCheck() {
  const enabled = usePrefsStore((s) => autoCheckEnabled(s.prefs));
  const { invoke } = useBackend();
  const [auto] = useState(() =>
    createUpdateAutoCheck({
      invoke,
      clock: systemClock,
      toast: showToast,
      prefs: () => usePrefsStore.getState().prefs,
    }),
  );
  useEffect(() => () => auto.dispose(), [auto]);
  useEffect(() => auto.setEnabled(enabled), [auto, enabled]);
  return null;
}
