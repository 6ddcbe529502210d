// Events: the back end delivers each event it broadcasts to the pages that
// registered a listener for its name; this page fans it out to its handlers.

import { send } from "./transport";

export interface EventRecord<T> {
  event: string;
  payload: T;
}

export type EventHandler<T> = (event: EventRecord<T>) => void;
export type Unlisten = () => Promise<void>;

const handlers = new Map<string, Set<EventHandler<unknown>>>();

// The record handed to every handler of one delivery. Its payload is parsed
// once, when a handler first reads it: a handler that only takes the event
// as a signal costs no parse of a large list.
function recordOf(name: string, payloadText: string): EventRecord<unknown> {
  let parsed: { value: unknown } | null = null;
  return {
    event: name,
    get payload() {
      if (!parsed) parsed = { value: JSON.parse(payloadText) };
      return parsed.value;
    },
  };
}

// Called by the back end with the event name and its payload as JSON text.
export function deliver(name: string, payloadText: string): void {
  const set = handlers.get(name);
  if (!set || set.size === 0) return;
  const record = recordOf(name, payloadText);
  for (const handler of [...set]) {
    try {
      handler(record);
    } catch (error) {
      console.error(`[events] handler for ${name} failed`, error);
    }
  }
}

export function installReceiver(): void {
  const w = globalThis.window;
  if (w) w.__PEBBLECOVE_IPC__ = { event: deliver };
}

export interface ListenOptions {
  // False for a handler that takes the event as a signal: while none of the
  // page's handlers reads it, the back end sends the event without its
  // payload (null).
  payload?: boolean;
}

// The handler hears events broadcast after the back end took the registration.
export async function listen<T>(event: string, handler: EventHandler<T>, options: ListenOptions = {}): Promise<Unlisten> {
  const args = options.payload === false ? { event, payload: false } : { event };
  await send("plugin:event|listen", args);
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  const entry = handler as EventHandler<unknown>;
  set.add(entry);
  let removed = false;
  return async () => {
    if (removed) return;
    removed = true;
    set.delete(entry);
    await send("plugin:event|unlisten", args);
  };
}

// Resolves once the back end has taken the event; it reaches every window.
export async function emit(event: string, payload?: unknown): Promise<void> {
  await send("plugin:event|emit", { event, payload: payload ?? null });
}
