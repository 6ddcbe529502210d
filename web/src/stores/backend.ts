// What a behaviour needs of the back end; the bridge in a window, a fake in tests.

import { createContext, useContext } from "react";
import {
  invoke,
  listen,
  type EventName,
  type EventRecord,
  type Events,
  type Invoke,
  type ListenOptions,
  type Unlisten,
} from "../bridge";

export type { Invoke };
export type Listen = <E extends EventName>(
  event: E,
  handler: (event: EventRecord<Events[E]>) => void,
  options?: ListenOptions,
) => Promise<Unlisten>;

export interface Backend {
  invoke: Invoke;
  listen: Listen;
}

export const bridgeBackend: Backend = { invoke, listen };

// The back end that components call: the bridge, unless a test provides another.
export const BackendContext = createContext<Backend>(bridgeBackend);

export function useBackend(): Backend {
  return useContext(BackendContext);
}

// For a failure that changes nothing the user sees: its reason goes to the console.
export function warnIgnored(what: string): (failure: unknown) => void {
  return (failure) => console.warn(`[ignored] ${what}:`, failure);
}

// Listens to one event until the returned stop runs. Stopping waits for the
// registration to complete, so no listener is left behind; nothing is
// delivered after the stop.
export function subscribe<E extends EventName>(
  backend: Backend,
  event: E,
  handler: (payload: Events[E]) => void,
): () => void {
  return watch(backend, event, (e) => handler(e.payload));
}

// As subscribe, for a handler that takes the event as a signal: the payload
// is never read, so a large one is neither sent to this page nor parsed.
export function onEvent(backend: Backend, event: EventName, run: () => void): () => void {
  return watch(backend, event, () => run(), { payload: false });
}

function watch<E extends EventName>(
  backend: Backend,
  event: E,
  handler: (record: EventRecord<Events[E]>) => void,
  options?: ListenOptions,
): () => void {
  let stopped = false;
  const registration = backend.listen(
    event,
    (e) => {
      if (!stopped) handler(e);
    },
    options,
  );
  registration.catch(warnIgnored(`listen ${event}`));
  return () => {
    stopped = true;
    registration.then(
      (unlisten) => unlisten().catch(warnIgnored(`unlisten ${event}`)),
      () => undefined, // the refusal was logged above
    );
  };
}

// Runs each start function and returns one stop for all of them.
export function together(...stops: (() => void)[]): () => void {
  return () => stops.forEach((stop) => stop());
}
