// The page's client of the back end: invoke, listen, emit, current window.

import type { AnswerOf, ArgsParam, CommandName, Invoke } from "./commands";
import { send } from "./transport";

export { emit, listen, installReceiver, type EventRecord, type ListenOptions, type Unlisten } from "./events";
export { currentWindow, currentWindowLabel, type CurrentWindow } from "./window";
export { startFileDrag, type DragEvent, type DragMode } from "./drag";
export { BackendError } from "./transport";
export type { AnswerOf, ArgsOf, CommandName, Commands, EventName, Events, Invoke } from "./commands";

// Invokes a command by name with one object of camelCase arguments.
export const invoke: Invoke = <C extends CommandName>(cmd: C, ...args: ArgsParam<C>) =>
  send(cmd, args[0] ?? {}) as Promise<AnswerOf<C>>;
