// The channel to the back end: a script message handler that answers every
// message. A call is the JSON text {cmd, args}; the answer is the JSON text
// {ok: true, value} or {error: "plain text"}.

// A call the back end refused or could not take; the message is its text.
export class BackendError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "BackendError";
  }
}

export interface MessageHandler {
  postMessage(text: string): Promise<unknown>;
}

interface Reply {
  ok?: boolean;
  value?: unknown;
  error?: string;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __PEBBLECOVE_METADATA__?: { currentWindow?: { label?: string } };
    __PEBBLECOVE_IPC__?: { event(name: string, payload: string): void };
  }
}

export const HANDLER_NAME = "pebblecove";

function handler(): MessageHandler | undefined {
  return globalThis.window?.webkit?.messageHandlers?.[HANDLER_NAME];
}

// Sends one call; resolves with the answer's value, rejects with a
// BackendError holding its plain text.
export async function send(cmd: string, args: unknown): Promise<unknown> {
  const channel = handler();
  if (!channel) throw new BackendError("the back end is not reachable from this page");
  const raw = await channel.postMessage(JSON.stringify({ cmd, args }));
  let reply: Reply;
  try {
    reply = JSON.parse(String(raw)) as Reply;
  } catch {
    throw new BackendError(`malformed answer to ${cmd}`);
  }
  if (typeof reply.error === "string") throw new BackendError(reply.error);
  return reply.value ?? null;
}
