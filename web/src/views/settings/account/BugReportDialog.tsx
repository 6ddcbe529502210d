import { useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button, Modal } from "../../../controls";
import { Icon } from "../../../icons/Icon";
import { useBackend } from "../../../stores/backend";
import { showToast } from "../../../stores/notifyToast";
import type { BugReportPreview, SubmitArgs } from "../../../types";
import {
  appVersionText,
  createBugReportSession,
  logLine,
  osText,
  prefsLine,
  shownPreview,
  systemInfoLine,
  type BugReportFlag,
  type BugReportPhase,
  type BugReportState,
} from "./bugReport";

const MONO = "ui-monospace, Menlo, Consolas, monospace";

export function BugReportFact({ term, value }: { term: ReactNode; value: ReactNode }) {
  return (
    <>
      <dt className="m-0 text-[11px] text-(--color-text-tertiary)">{term}</dt>
      <dd className="m-0 min-w-0 truncate text-[12px] text-(--color-text)">{value}</dd>
    </>
  );
}

// `reveal`: scrolled into view when it appears (below the sections it can
// lie past the dialog's fold).
export function BugReportErrorBox({ message, reveal = false }: { message: string; reveal?: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (reveal) box.current?.scrollIntoView?.({ block: "nearest" });
  }, [reveal, message]);
  return (
    <div
      ref={box}
      role="alert"
      className="rounded-[10px] bg-(--color-danger-bg) px-3 py-2 text-[12px] text-(--color-danger)"
    >
      {message}
    </div>
  );
}

export function BugReportOpenedNotice({ url }: { url: string }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-2">
      <div className="rounded-[10px] bg-[rgb(48_209_88/0.14)] p-3 text-(--color-success)">
        <div className="mb-1 text-[12px] font-semibold">{t("settings.help.preview.openedTitle")}</div>
        <div className="text-[11px] text-(--color-text-secondary)">{t("settings.help.preview.openedHint")}</div>
      </div>
      <div className="text-[10px] break-all text-(--color-text-tertiary)" style={{ fontFamily: MONO }}>
        {url}
      </div>
    </div>
  );
}

export interface BugReportOptionRowProps {
  checked: boolean;
  disabled: boolean;
  onChange(on: boolean): void;
  label: ReactNode;
  hint: ReactNode;
  children?: ReactNode;
}

// The whole row is the checkbox's label.
export function BugReportOptionRow({ checked, disabled, onChange, label, hint, children }: BugReportOptionRowProps) {
  return (
    <label
      className="flex items-start gap-3 rounded-[10px] bg-(--color-surface) p-3"
      style={{ opacity: disabled ? 0.55 : 1 }}
    >
      <input
        type="checkbox"
        className={`mt-0.5 h-4 w-4 shrink-0 accent-(--color-accent) ${disabled ? "cursor-not-allowed" : "cursor-pointer"}`}
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.currentTarget.checked)}
      />
      <div className="flex min-w-0 flex-1 flex-col gap-0.5">
        <div className="text-[12px] font-medium text-(--color-text)">{label}</div>
        <div className="text-[11px] text-(--color-text-tertiary)">{hint}</div>
        {children}
      </div>
    </label>
  );
}

const EXTRA = "mt-1 text-[11px] text-(--color-text-tertiary)";

export interface BugReportSectionsProps {
  preview: BugReportPreview;
  flags: SubmitArgs;
  disabled: boolean;
  onFlag(flag: BugReportFlag, on: boolean): void;
}

export function BugReportSections({ preview, flags, disabled, onFlag }: BugReportSectionsProps) {
  const { t } = useTranslation();
  const noLogs = preview.logs === "";
  return (
    <div className="flex flex-col gap-4">
      <div className="rounded-[12px] bg-(--color-surface) p-3">
        <div className="mb-2 flex items-center gap-1.5">
          <Icon name="check" size={12} />
          <span className="text-[12px] font-semibold text-(--color-text)">{t("settings.help.preview.always")}</span>
        </div>
        <div className="mb-2 text-[11px] text-(--color-text-tertiary)">{t("settings.help.preview.alwaysHint")}</div>
        <dl className="m-0 grid grid-cols-[140px_1fr] gap-x-3 gap-y-1 text-[12px]">
          <BugReportFact term={t("settings.help.preview.appVersion")} value={appVersionText(preview)} />
          <BugReportFact term={t("settings.help.preview.osPlatform")} value={osText(preview)} />
        </dl>
      </div>
      <div className="flex flex-col gap-2">
        <div className="text-[12px] font-semibold text-(--color-text)">{t("settings.help.preview.optional")}</div>
        <div className="text-[11px] text-(--color-text-tertiary)">{t("settings.help.preview.optionalHint")}</div>
        <BugReportOptionRow
          checked={flags.includeSystemInfo}
          disabled={disabled}
          onChange={(on) => onFlag("includeSystemInfo", on)}
          label={t("settings.help.preview.systemInfo")}
          hint={t("settings.help.preview.systemInfoHint")}
        >
          <div className={EXTRA}>{systemInfoLine(preview)}</div>
        </BugReportOptionRow>
        <BugReportOptionRow
          checked={flags.includePrefs}
          disabled={disabled}
          onChange={(on) => onFlag("includePrefs", on)}
          label={t("settings.help.preview.prefs")}
          hint={t("settings.help.preview.prefsHint")}
        >
          <div className={`${EXTRA} truncate`}>{prefsLine(preview)}</div>
        </BugReportOptionRow>
        <BugReportOptionRow
          checked={flags.includeLogs}
          disabled={disabled || noLogs}
          onChange={(on) => onFlag("includeLogs", on)}
          label={t("settings.help.preview.logs")}
          hint={t("settings.help.preview.logsHint")}
        >
          {noLogs ? (
            <div className={EXTRA}>(no log file yet)</div>
          ) : (
            <>
              <div className={EXTRA}>{logLine(preview)}</div>
              {flags.includeLogs && (
                <pre
                  className="m-0 mt-2 max-h-32 overflow-auto rounded-[6px] bg-(--color-surface-2) p-2 text-[10px] leading-relaxed whitespace-pre-wrap text-(--color-text-secondary)"
                  style={{ fontFamily: MONO }}
                >
                  {preview.logs}
                </pre>
              )}
            </>
          )}
        </BugReportOptionRow>
      </div>
    </div>
  );
}

export function BugReportBody({ state, onFlag }: { state: BugReportState; onFlag(flag: BugReportFlag, on: boolean): void }) {
  const { t } = useTranslation();
  const { phase } = state;
  const preview = shownPreview(phase);
  return (
    <div className="flex flex-col gap-4">
      {phase.name === "loading" && <div className="text-hint">{t("status.loading")}</div>}
      {phase.name === "error" && <BugReportErrorBox message={phase.message} />}
      {preview && (
        <BugReportSections
          preview={preview}
          flags={state.flags}
          disabled={phase.name === "submitting"}
          onFlag={onFlag}
        />
      )}
      {phase.name === "submit_error" && <BugReportErrorBox message={phase.message} reveal />}
      {phase.name === "opened" && <BugReportOpenedNotice url={phase.result.url} />}
    </div>
  );
}

export function BugReportFooter({ phase, onClose, onSubmit }: { phase: BugReportPhase; onClose(): void; onSubmit(): void }) {
  const { t } = useTranslation();
  if (phase.name === "opened") {
    return (
      <Button variant="primary" onClick={onClose}>
        {t("status.ready")}
      </Button>
    );
  }
  const submitting = phase.name === "submitting";
  return (
    <>
      <Button variant="ghost" onClick={onClose}>
        {t("settings.help.preview.cancel")}
      </Button>
      <Button
        variant="primary"
        leading={<Icon name="external" size={13} />}
        disabled={phase.name === "loading" || submitting}
        onClick={onSubmit}
      >
        {submitting ? t("settings.help.preview.submitting") : t("settings.help.preview.submit")}
      </Button>
    </>
  );
}

export interface BugReportDialogProps {
  open: boolean;
  onClose(): void;
}

// Keeps its phase and flags while mounted, across closing and opening.
export function BugReportDialog({ open, onClose }: BugReportDialogProps) {
  const { t } = useTranslation();
  const { invoke } = useBackend();
  const [session] = useState(() => createBugReportSession({ invoke, notify: showToast, t: (key) => t(key) }));
  const state = useSyncExternalStore(session.subscribe, session.getState);

  useEffect(() => {
    if (!open) return;
    session.open();
    // A preview that arrives after closing or unmounting is dropped.
    return () => session.close();
  }, [open, session]);

  return (
    <Modal
      open={open}
      onClose={onClose}
      width={520}
      title={t("settings.help.preview.title")}
      subtitle={t("settings.help.preview.description")}
      footer={<BugReportFooter phase={state.phase} onClose={onClose} onSubmit={session.submit} />}
    >
      <BugReportBody state={state} onFlag={session.setFlag} />
    </Modal>
  );
}
