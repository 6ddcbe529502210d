// The bug-report dialog's state: its phases as a reducer, the texts of its
// fact lines, and the session that runs the two commands.

import { BackendError } from "../../../bridge";
import type { Invoke } from "../../../stores/backend";
import type { BugReportPreview, NoticeKind, SubmitArgs, SubmitResult } from "../../../types";

export type BugReportPhase =
  | { name: "loading" }
  | { name: "ready"; preview: BugReportPreview }
  | { name: "error"; message: string }
  | { name: "submitting"; preview: BugReportPreview }
  | { name: "submit_error"; preview: BugReportPreview; message: string }
  | { name: "opened"; preview: BugReportPreview; result: SubmitResult };

export type BugReportFlag = keyof SubmitArgs;

export interface BugReportState {
  phase: BugReportPhase;
  flags: SubmitArgs;
  // The preview request whose answer is awaited; 0 while none is.
  request: number;
}

export type BugReportAction =
  | { type: "open"; request: number }
  | { type: "close" }
  | { type: "preview"; request: number; preview: BugReportPreview }
  | { type: "previewFailed"; request: number; message: string }
  | { type: "flag"; flag: BugReportFlag; on: boolean }
  | { type: "submit" }
  | { type: "submitted"; preview: BugReportPreview; result: SubmitResult }
  | { type: "submitFailed"; preview: BugReportPreview; message: string };

export const DEFAULT_FLAGS: SubmitArgs = { includeSystemInfo: true, includePrefs: false, includeLogs: false };

export const initialBugReportState: BugReportState = { phase: { name: "loading" }, flags: DEFAULT_FLAGS, request: 0 };

export function canSubmit(phase: BugReportPhase): phase is Extract<BugReportPhase, { name: "ready" | "submit_error" }> {
  return phase.name === "ready" || phase.name === "submit_error";
}

// The preview the sections show, in the phases that show them.
export function shownPreview(phase: BugReportPhase): BugReportPreview | null {
  return phase.name === "ready" || phase.name === "submitting" || phase.name === "submit_error" ? phase.preview : null;
}

export function reduceBugReport(state: BugReportState, action: BugReportAction): BugReportState {
  switch (action.type) {
    case "open":
      // The phase stays as it was until the answer arrives.
      return { ...state, request: action.request };
    case "close":
      return state.request === 0 ? state : { ...state, request: 0 };
    case "preview":
      if (action.request !== state.request) return state;
      return { phase: { name: "ready", preview: action.preview }, flags: DEFAULT_FLAGS, request: 0 };
    case "previewFailed":
      if (action.request !== state.request) return state;
      return { ...state, phase: { name: "error", message: action.message }, request: 0 };
    case "flag": {
      const preview = canSubmit(state.phase) ? state.phase.preview : null;
      if (!preview || (action.flag === "includeLogs" && action.on && preview.logs === "")) return state;
      return { ...state, flags: { ...state.flags, [action.flag]: action.on } };
    }
    case "submit":
      if (!canSubmit(state.phase)) return state;
      return { ...state, phase: { name: "submitting", preview: state.phase.preview } };
    // A submission's outcome lands whatever happened meanwhile: closing the
    // dialog does not cancel it.
    case "submitted":
      return { ...state, phase: { name: "opened", preview: action.preview, result: action.result } };
    case "submitFailed":
      return { ...state, phase: { name: "submit_error", preview: action.preview, message: action.message } };
  }
}

// Fact lines.

export function appVersionText(preview: BugReportPreview): string {
  return `v${preview.mandatory.appVersion}`;
}

export function osText(preview: BugReportPreview): string {
  return `${preview.mandatory.osPlatform} (${preview.mandatory.osVersion})`;
}

export function systemInfoLine({ systemInfo: s }: BugReportPreview): string {
  return `${s.cpuArch} · ${s.ramMb} MB · ${s.screenCount} screen(s) · ${s.locale}`;
}

export function prefsLine({ prefs: p }: BugReportPreview): string {
  return `theme=${p.theme ?? "—"} · stash=${p.stashItemCount ?? 0} items · ttl=${p.stashTtlHours ?? "—"}h`;
}

// The length counts UTF-16 code units, as the page's strings do.
export function logLine(preview: BugReportPreview): string {
  return `${preview.logs.length} chars · ${preview.logRedactionCount} redaction(s)`;
}

// Messages of failed calls: a script error's own message, else the back
// end's text where the dialog shows it, else the fixed text.

export const PREVIEW_FAILED = "Couldn't read app context.";
export const SUBMIT_FAILED = "Couldn't open the review page.";

// The back end's text: a BackendError's message (or a bare string); null
// for a script error.
function backendText(failure: unknown): string | null {
  if (failure instanceof BackendError) return failure.message;
  return typeof failure === "string" ? failure : null;
}

export function previewFailureMessage(failure: unknown): string {
  return backendText(failure) === null && failure instanceof Error ? failure.message : PREVIEW_FAILED;
}

export function submitFailureMessage(failure: unknown): string {
  const text = backendText(failure);
  if (text !== null) return text !== "" ? text : SUBMIT_FAILED;
  return failure instanceof Error ? failure.message : SUBMIT_FAILED;
}

export interface BugReportDeps {
  invoke: Invoke;
  notify(kind: NoticeKind, title: string, message: string): unknown;
  t(key: string): string;
}

export interface BugReportSession {
  getState(): BugReportState;
  subscribe(listener: () => void): () => void;
  open(): void;
  close(): void;
  setFlag(flag: BugReportFlag, on: boolean): void;
  submit(): void;
}

// One dialog's state for as long as its section is mounted.
export function createBugReportSession(deps: BugReportDeps): BugReportSession {
  let state = initialBugReportState;
  let requests = 0;
  const listeners = new Set<() => void>();
  const dispatch = (action: BugReportAction) => {
    const next = reduceBugReport(state, action);
    if (next === state) return;
    state = next;
    listeners.forEach((listener) => listener());
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    open() {
      const request = ++requests;
      dispatch({ type: "open", request });
      deps.invoke("prepare_bug_report").then(
        (preview) => dispatch({ type: "preview", request, preview }),
        (failure) => dispatch({ type: "previewFailed", request, message: previewFailureMessage(failure) }),
      );
    },
    close: () => dispatch({ type: "close" }),
    setFlag: (flag, on) => dispatch({ type: "flag", flag, on }),
    submit() {
      const { phase, flags } = state;
      if (!canSubmit(phase)) return;
      const preview = phase.preview;
      dispatch({ type: "submit" });
      deps.invoke("submit_bug_report_to_browser", { args: { ...flags } }).then(
        (result) => {
          dispatch({ type: "submitted", preview, result });
          void deps.notify("info", deps.t("settings.help.toast.bugOpened"), deps.t("settings.help.toast.bugOpenedHint"));
        },
        (failure) => {
          const message = submitFailureMessage(failure);
          dispatch({ type: "submitFailed", preview, message });
          void deps.notify("error", deps.t("settings.help.toast.bugFail"), message);
        },
      );
    },
  };
}
