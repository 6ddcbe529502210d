// Behaviours of the settings window that keep its stores current.

import type { ActivationEvent } from "../types";
import { subscribe, together, warnIgnored, type Backend } from "./backend";
import type { NotificationHistoryState } from "./history";

export function startActivationEventFeed(backend: Backend, setEvent: (event: ActivationEvent) => void): () => void {
  return subscribe(backend, "activation-event", setEvent);
}

// The history as the back end holds it, then each new entry; a failed
// request leaves the list to fill from the events.
export function startNotificationHistorySync(
  backend: Backend,
  store: Pick<NotificationHistoryState, "setAll" | "prepend">,
): () => void {
  let live = true;
  backend.invoke("get_notification_history").then(
    (entries) => live && Array.isArray(entries) && store.setAll(entries),
    warnIgnored("get_notification_history"),
  );
  const stop = subscribe(backend, "notification-added", (entry) => store.prepend(entry));
  return together(() => (live = false), stop);
}
