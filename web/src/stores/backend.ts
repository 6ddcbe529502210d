// What a behaviour needs of the back end; the bridge in a window, a fake in tests.

import { invoke, listen, type EventRecord, type Unlisten } from "../bridge";

export type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;
export type Listen = <T>(event: string, handler: (event: EventRecord<T>) => void) => Promise<Unlisten>;

export interface Backend {
  invoke: Invoke;
  listen: Listen;
}

export const bridgeBackend: Backend = { invoke, listen };

// Listens to one event until the returned stop runs. Stopping waits for the
// registration to complete, so no listener is left behind; nothing is
// delivered after the stop.
export function subscribe<T>(backend: Backend, event: string, handler: (payload: T) => void): () => void {
  let stopped = false;
  const registration = backend.listen<T>(event, (e) => {
    if (!stopped) handler(e.payload);
  });
  registration.catch(() => {});
  return () => {
    stopped = true;
    registration.then((unlisten) => unlisten()).catch(() => {});
  };
}

// Runs each start function and returns one stop for all of them.
export function together(...stops: (() => void)[]): () => void {
  return () => stops.forEach((stop) => stop());
}
