// Checking for updates from the settings page: the section's checker and the
// page-long background check. Both are driven through an injected invoke,
// clock and toast.

import type { TFunction } from "i18next";
import { UiStrings } from "../../../i18n/strings";
import type { Invoke } from "../../../stores/backend";
import { failureText } from "../../../stores/commandQuery";
import type { NoticeKind, Preferences, UpdateCheckResult, UpdateDownloadProgress } from "../../../types";

export const FIRST_CHECK_MS = 60_000;
export const REPEAT_CHECK_MS = 14_400_000;

export type { UpdateCheckResult, UpdateDownloadProgress };

export type UpdateStatus = "idle" | "checking" | "uptoDate" | "available" | "downloading" | "error";

export interface CheckerState {
  status: UpdateStatus;
  update: { version: string; date: string | null; notes: string | null } | null;
  progress: UpdateDownloadProgress | null;
  error: string | null;
}

export type CheckOutcome =
  | { kind: "alreadyInflight" }
  | { kind: "uptoDate" }
  | { kind: "skipped"; version: string }
  | { kind: "available"; version: string }
  | { kind: "error"; message: string };

export interface Clock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export const systemClock: Clock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
  setInterval: (run, ms) => globalThis.setInterval(run, ms),
  clearInterval: (h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>),
};

export type Toast = (kind: NoticeKind, title: string, message?: string) => void;

export function skippedVersions(prefs: Preferences | null): string[] {
  const list = prefs?.updates?.skippedVersions;
  return Array.isArray(list) ? list.filter((v): v is string => typeof v === "string") : [];
}

// The preferences with `version` added to the skip list once, in first-seen order.
export function withSkippedVersion(prefs: Preferences, version: string): Preferences {
  const list = [...new Set([...skippedVersions(prefs), version])];
  return { ...prefs, updates: { ...prefs.updates, skippedVersions: list } };
}

// A version worth offering: offered, not empty, not skipped.
function offeredVersion(answer: UpdateCheckResult | null): string | null {
  if (!answer?.available || !answer.version) return null;
  return answer.version;
}

// Starts a single check after a minute and a repeating one every 4 hours,
// both from now; the returned stop cancels both.
export function startCheckTimers(clock: Clock, run: () => void): () => void {
  const once = clock.setTimeout(run, FIRST_CHECK_MS);
  const every = clock.setInterval(run, REPEAT_CHECK_MS);
  return () => {
    clock.clearTimeout(once);
    clock.clearInterval(every);
  };
}

export interface CheckerDeps {
  invoke: Invoke;
  clock: Clock;
  toast: Toast;
  // The preferences as held now, and the store's update (rolls back on failure).
  prefs(): Preferences | null;
  updatePrefs(next: Preferences): Promise<void>;
}

export interface UpdateChecker {
  state(): CheckerState;
  subscribe(listener: (state: CheckerState) => void): () => void;
  checkNow(): Promise<CheckOutcome>;
  // The button's check: checkNow, then the toast of its outcome.
  checkFromButton(): Promise<CheckOutcome>;
  installNow(): Promise<void>;
  skip(): Promise<void>;
  onProgress(progress: UpdateDownloadProgress): void;
  // Background checks run while this is on.
  setAutoCheck(enabled: boolean): void;
  dispose(): void;
}

export function createUpdateChecker(deps: CheckerDeps): UpdateChecker {
  let state: CheckerState = { status: "idle", update: null, progress: null, error: null };
  let inflight = false;
  let stopTimers: (() => void) | null = null;
  let autoCheck = false;
  let disposed = false;
  const listeners = new Set<(s: CheckerState) => void>();
  const set = (patch: Partial<CheckerState>) => {
    if (disposed) return;
    state = { ...state, ...patch };
    listeners.forEach((l) => l(state));
  };

  const checkNow = async (): Promise<CheckOutcome> => {
    if (inflight) return { kind: "alreadyInflight" };
    inflight = true;
    set({ status: "checking", error: null });
    try {
      const answer = await deps.invoke("check_for_update");
      const version = offeredVersion(answer);
      if (!version) {
        set({ update: null, status: "uptoDate" });
        return { kind: "uptoDate" };
      }
      if (skippedVersions(deps.prefs()).includes(version)) {
        set({ update: null, status: "uptoDate" });
        return { kind: "skipped", version };
      }
      set({ update: { version, date: answer.date ?? null, notes: answer.notes ?? null }, status: "available" });
      return { kind: "available", version };
    } catch (failure) {
      const message = failureText(failure);
      set({ error: message, status: "error" });
      return { kind: "error", message };
    } finally {
      inflight = false;
    }
  };

  const checker: UpdateChecker = {
    state: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    checkNow,
    async checkFromButton() {
      const outcome = await checkNow();
      const toast = outcomeToast(outcome);
      if (toast && !disposed) deps.toast(toast.kind, toast.title, toast.message);
      return outcome;
    },
    async installNow() {
      if (!state.update) return;
      set({ status: "downloading", progress: { downloaded: 0, total: 0 } });
      try {
        await deps.invoke("install_pending_update");
      } catch (failure) {
        set({ error: failureText(failure), status: "error" });
      }
    },
    // The offer stays until the skip list is stored; a failed write keeps it.
    async skip() {
      const prefs = deps.prefs();
      const update = state.update;
      if (!update || !prefs) return;
      try {
        await deps.updatePrefs(withSkippedVersion(prefs, update.version));
      } catch {
        return;
      }
      if (state.update === update) set({ update: null, status: "uptoDate" });
    },
    onProgress(progress) {
      set({ progress });
    },
    setAutoCheck(enabled) {
      if (enabled === autoCheck || disposed) return;
      autoCheck = enabled;
      stopTimers?.();
      stopTimers = enabled ? startCheckTimers(deps.clock, () => void checkNow()) : null;
    },
    dispose() {
      stopTimers?.();
      stopTimers = null;
      disposed = true;
      listeners.clear();
    },
  };
  return checker;
}

export function outcomeToast(outcome: CheckOutcome): { kind: NoticeKind; title: string; message?: string } | null {
  switch (outcome.kind) {
    case "uptoDate":
    case "skipped":
      return { kind: "info", title: TOASTS.upToDate };
    case "available":
      return { kind: "info", title: TOASTS.available, message: outcome.version };
    case "error":
      return { kind: "error", title: TOASTS.failed, message: outcome.message };
    case "alreadyInflight":
      return null;
  }
}

const TOASTS = {
  upToDate: UiStrings.settings.account.toast.updateUpToDate,
  available: UiStrings.settings.account.toast.updateAvailable,
  failed: UiStrings.settings.account.toast.updateFail,
};

// The check row offers "Install" and "Skip this version" instead of "Check now".
export function offerShown(state: CheckerState): boolean {
  return state.status === "available" && state.update !== null;
}

// The check row's hint: the first case that holds.
export function checkHint(state: CheckerState, t: TFunction): string | null {
  switch (state.status) {
    case "checking":
      return t("settings.account.updates.checking");
    case "uptoDate":
      return t("settings.account.updates.upToDate");
    case "available":
      return state.update ? t("settings.account.updates.available", { version: state.update.version }) : null;
    case "downloading":
      return state.progress && state.progress.total > 0
        ? `${Math.round((state.progress.downloaded / state.progress.total) * 100)}%`
        : null;
    case "error":
      return state.error;
    default:
      return null;
  }
}

export interface AutoCheckDeps {
  invoke: Invoke;
  clock: Clock;
  toast: Toast;
  prefs(): Preferences | null;
}

export interface UpdateAutoCheck {
  setEnabled(enabled: boolean): void;
  lastAnnounced(): string | null;
  dispose(): void;
}

// Enabled until the preferences say otherwise.
export function autoCheckEnabled(prefs: Preferences | null): boolean {
  return prefs === null || prefs.updates?.enabled === true;
}

// Announces each new version once per page life; failures are ignored.
export function createUpdateAutoCheck(deps: AutoCheckDeps): UpdateAutoCheck {
  let last: string | null = null;
  let enabled: boolean | null = null;
  let stopTimers: (() => void) | null = null;
  const run = () => {
    deps.invoke("check_for_update").then(
      (answer) => {
        const version = offeredVersion(answer);
        if (!version || version === last || skippedVersions(deps.prefs()).includes(version)) return;
        last = version;
        deps.toast("info", TOASTS.available, version);
      },
      () => {},
    );
  };
  return {
    setEnabled(next) {
      if (next === enabled) return;
      enabled = next;
      stopTimers?.();
      stopTimers = next ? startCheckTimers(deps.clock, run) : null;
    },
    lastAnnounced: () => last,
    dispose() {
      stopTimers?.();
      stopTimers = null;
      enabled = null;
    },
  };
}
