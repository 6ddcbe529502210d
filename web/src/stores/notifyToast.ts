// A notice for the overlay, sent from a page: every window hears it, the
// overlay shows it, the history does not record it.

import { emit } from "../bridge";
import type { NoticeKind } from "../types";
import { warnIgnored } from "./backend";

export function noticePayload(kind: NoticeKind, title: string, message?: string) {
  return message === undefined ? { kind, title } : { kind, title, message };
}

export function notifyToast(kind: NoticeKind, title: string, message?: string): Promise<void> {
  return emit("dock-notify", noticePayload(kind, title, message));
}

// The same, for callers that go on whether or not the notice was taken.
export function showToast(kind: NoticeKind, title: string, message?: string): void {
  notifyToast(kind, title, message).catch(warnIgnored("dock-notify"));
}
