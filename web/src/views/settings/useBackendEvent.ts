import { useEffect, useRef } from "react";
import type { EventName, Events } from "../../bridge";
import { bridgeBackend, subscribe } from "../../stores/backend";

// Hears an event while the component is mounted; the latest handler runs.
export function useBackendEvent<E extends EventName>(event: E, handler: (payload: Events[E]) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => subscribe(bridgeBackend, event, (payload) => latest.current(payload)), [event]);
}
