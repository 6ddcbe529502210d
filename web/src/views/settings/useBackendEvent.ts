import { useEffect, useRef } from "react";
import { bridgeBackend, subscribe } from "../../stores/backend";

// Hears an event while the component is mounted; the latest handler runs.
export function useBackendEvent<T>(event: string, handler: (payload: T) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => subscribe<T>(bridgeBackend, event, (payload) => latest.current(payload)), [event]);
}
