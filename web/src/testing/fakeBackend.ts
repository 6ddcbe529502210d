// A back end for tests: commands answer through handlers (or stay pending
// until settled by hand), and events are fired by the test.

import type { CommandName, EventName, EventRecord, Invoke, Unlisten } from "../bridge";
import type { Backend, Listen } from "../stores/backend";

export interface Pending {
  cmd: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

export interface FakeBackend extends Backend {
  calls: { cmd: string; args: Record<string, unknown> }[];
  pending: Pending[];
  // A handler answers at once; without one the call waits in `pending`.
  answer(cmd: CommandName, handler: (args: Record<string, unknown>) => unknown): void;
  fire(event: EventName, payload: unknown): void;
  listeners(event: EventName): number;
}

export function fakeBackend(): FakeBackend {
  const handlers = new Map<string, (args: Record<string, unknown>) => unknown>();
  const listeners = new Map<string, Set<(e: EventRecord<unknown>) => void>>();
  const fake: FakeBackend = {
    calls: [],
    pending: [],
    answer(cmd, handler) {
      handlers.set(cmd, handler);
    },
    invoke: (<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
      fake.calls.push({ cmd, args });
      const handler = handlers.get(cmd);
      if (handler) {
        try {
          return Promise.resolve(handler(args) as T);
        } catch (error) {
          return Promise.reject(error);
        }
      }
      return new Promise<T>((resolve, reject) => {
        fake.pending.push({ cmd, args, resolve: resolve as (v: unknown) => void, reject });
      });
    }) as Invoke,
    listen: (async <T>(event: string, handler: (e: EventRecord<T>) => void): Promise<Unlisten> => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const entry = handler as (e: EventRecord<unknown>) => void;
      set.add(entry);
      return async () => {
        set.delete(entry);
      };
    }) as Listen,
    fire(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
    },
    listeners: (event) => listeners.get(event)?.size ?? 0,
  };
  return fake;
}

// Lets pending promise callbacks run.
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}
