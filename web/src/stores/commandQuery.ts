// A command's answer as state: asked at once (or on demand) and again on
// each refreshing event (heard while the page is hidden, once it is
// shown). startCommandQuery holds one query; the hook gives a component
// one, started afresh when the command or its arguments change.

import { useCallback, useEffect, useRef, useState } from "react";
import type { AnswerOf, ArgsOf, CommandName, EventName } from "../bridge";
import { onEvent, together, useBackend, type Backend } from "./backend";
import { documentVisibility, type Visibility } from "./visibility";

export interface CommandQueryState<T> {
  data: T | null;
  error: string | null;
  loading: boolean;
}

export interface CommandQuery<T> extends CommandQueryState<T> {
  execute(): Promise<T | null>;
}

export interface CommandQueryOptions {
  // Run once right after the start, as a microtask (default on).
  runAtOnce?: boolean;
  // Run again on every such event; those heard while the page is hidden
  // make one run once it is shown.
  refreshOn?: EventName;
  // A failure keeps the last answer instead of clearing it.
  keepLastAnswer?: boolean;
}

export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export interface RunningQuery<T> {
  execute(): Promise<T | null>;
  stop(): void;
}

// Each run sets loading (keeping the data), then the answer or the failure.
// Only the newest run's answer is applied; nothing is applied after stop.
export function startCommandQuery<C extends CommandName>(
  backend: Backend,
  command: C,
  args: ArgsOf<C>,
  options: CommandQueryOptions,
  onState: (state: CommandQueryState<AnswerOf<C>>) => void,
  initial: CommandQueryState<AnswerOf<C>> = { data: null, error: null, loading: options.runAtOnce ?? true },
  visibility: Visibility = documentVisibility,
): RunningQuery<AnswerOf<C>> {
  const call = backend.invoke as (cmd: C, args: ArgsOf<C>) => Promise<AnswerOf<C>>;
  let state = initial;
  let runs = 0;
  let stopped = false;
  // A refreshing event came while the page was hidden.
  let stale = false;
  const set = (next: CommandQueryState<AnswerOf<C>>) => {
    state = next;
    if (!stopped) onState(state);
  };
  const execute = async (): Promise<AnswerOf<C> | null> => {
    const run = ++runs;
    stale = false;
    const current = () => !stopped && run === runs;
    set({ ...state, error: null, loading: true });
    try {
      const data = await call(command, args);
      if (current()) set({ data, error: null, loading: false });
      return data;
    } catch (failure) {
      if (current()) set({ data: options.keepLastAnswer ? state.data : null, error: failureText(failure), loading: false });
      return null;
    }
  };
  const refresh = () => {
    if (visibility.visible()) void execute();
    else stale = true;
  };
  const unsubscribe = options.refreshOn
    ? together(
        onEvent(backend, options.refreshOn, refresh),
        visibility.onChange(() => stale && !stopped && refresh()),
      )
    : () => {};
  if (options.runAtOnce ?? true) {
    queueMicrotask(() => {
      if (!stopped) void execute();
    });
  }
  return {
    execute,
    stop() {
      stopped = true;
      unsubscribe();
    },
  };
}

export function useCommandQuery<C extends CommandName>(
  command: C,
  args: ArgsOf<C>,
  { runAtOnce = true, refreshOn, keepLastAnswer = false }: CommandQueryOptions = {},
): CommandQuery<AnswerOf<C>> {
  const backend = useBackend();
  // A new argument object with the same content is the same query.
  const key = JSON.stringify([command, args]);
  const [held, setHeld] = useState<{ key: string; state: CommandQueryState<AnswerOf<C>> }>(() => ({
    key,
    state: { data: null, error: null, loading: runAtOnce },
  }));
  const latest = useRef(held.state);
  latest.current = held.state;
  const query = useRef<RunningQuery<AnswerOf<C>> | null>(null);
  const argsRef = useRef(args);
  argsRef.current = args;
  useEffect(() => {
    const running = startCommandQuery(
      backend,
      command,
      argsRef.current,
      { runAtOnce, refreshOn, keepLastAnswer },
      (state) => setHeld({ key, state }),
      latest.current,
    );
    query.current = running;
    return () => {
      running.stop();
      if (query.current === running) query.current = null;
    };
  }, [backend, command, key, runAtOnce, refreshOn, keepLastAnswer]);
  const execute = useCallback(async () => (query.current ? query.current.execute() : null), []);
  // Until the run for new arguments has begun, the answer held is not theirs.
  const state = held.key === key || !runAtOnce ? held.state : { ...held.state, loading: true };
  return { ...state, execute };
}
