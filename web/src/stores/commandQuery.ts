// A command's answer as component state: run at mount (or on demand), again
// when the command or its arguments change.

import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";
import type { Invoke } from "./backend";

export interface CommandQueryState<T> {
  data: T | null;
  error: string | null;
  loading: boolean;
}

export interface CommandQuery<T> extends CommandQueryState<T> {
  execute(): Promise<T | null>;
}

export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

// One run: loading with the old data kept, then the answer or the failure.
export async function runCommand<T>(
  call: Invoke,
  command: string,
  args: Record<string, unknown>,
  set: (update: (s: CommandQueryState<T>) => CommandQueryState<T>) => void,
): Promise<T | null> {
  set((s) => ({ ...s, error: null, loading: true }));
  try {
    const data = await call<T>(command, args);
    set(() => ({ data, error: null, loading: false }));
    return data;
  } catch (failure) {
    set(() => ({ data: null, error: failureText(failure), loading: false }));
    return null;
  }
}

export function useCommandQuery<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  runAtOnce = true,
): CommandQuery<T> {
  const [state, setState] = useState<CommandQueryState<T>>({ data: null, error: null, loading: runAtOnce });
  const argsKey = JSON.stringify(args);
  const argsRef = useRef(args);
  argsRef.current = args;
  const mounted = useRef(true);
  const execute = useCallback(
    () =>
      runCommand<T>(invoke, command, argsRef.current, (update) => {
        if (mounted.current) setState(update);
      }),
    // A new argument object with the same content is the same query.
    [command, argsKey],
  );
  useEffect(() => {
    mounted.current = true;
    let cancelled = false;
    if (runAtOnce) {
      queueMicrotask(() => {
        if (!cancelled) void execute();
      });
    }
    return () => {
      cancelled = true;
      mounted.current = false;
    };
  }, [execute, runAtOnce]);
  return { ...state, execute };
}
