import { renderToStaticMarkup } from "react-dom/server";
import { beforeEach, describe, expect, it } from "vitest";
import { initI18n } from "../../../i18n";
import { BackendError } from "../../../bridge";
import { fakeBackend, settle, type FakeBackend } from "../../../testing/fakeBackend";
import type { BugReportPreview, NoticeKind, SubmitArgs } from "../../../types";
import { BugReportBody, BugReportFooter } from "./BugReportDialog";
import {
  appVersionText,
  createBugReportSession,
  DEFAULT_FLAGS,
  logLine,
  osText,
  prefsLine,
  previewFailureMessage,
  submitFailureMessage,
  systemInfoLine,
  type BugReportPhase,
  type BugReportSession,
  type BugReportState,
} from "./bugReport";

const i18n = initI18n();

function preview(over: Partial<BugReportPreview> = {}): BugReportPreview {
  return {
    mandatory: { appVersion: "0.3.1", osPlatform: "linux", osVersion: "Debian GNU/Linux 13 (trixie) (kernel 6.12.0)" },
    systemInfo: { cpuArch: "x86_64", ramMb: 16384, screenCount: 2, locale: "en-US" },
    prefs: { theme: "dark", reducedMotion: false, stashSlotLimit: 12, stashTtlHours: 24, hideBehavior: "autoHide", stashItemCount: 3 },
    logs: "INFO started\nWARN mail [redacted: email]\n",
    logRedactionCount: 1,
    ...over,
  };
}

describe("fact lines", () => {
  it("system information and the mandatory facts", () => {
    expect(systemInfoLine(preview())).toBe("x86_64 · 16384 MB · 2 screen(s) · en-US");
    expect(appVersionText(preview())).toBe("v0.3.1");
    expect(osText(preview())).toBe("linux (Debian GNU/Linux 13 (trixie) (kernel 6.12.0))");
  });

  it.each<[string, BugReportPreview["prefs"], string]>([
    ["all present", preview().prefs, "theme=dark · stash=3 items · ttl=24h"],
    ["none present", {}, "theme=— · stash=0 items · ttl=—h"],
    ["zeros are values", { theme: "light", stashItemCount: 0, stashTtlHours: 0 }, "theme=light · stash=0 items · ttl=0h"],
  ])("preferences, %s", (_, prefs, line) => {
    expect(prefsLine(preview({ prefs }))).toBe(line);
  });

  it("the log line counts UTF-16 code units", () => {
    expect(logLine(preview({ logs: "ab\n", logRedactionCount: 0 }))).toBe("3 chars · 0 redaction(s)");
    expect(logLine(preview({ logs: "é😀", logRedactionCount: 3 }))).toBe("3 chars · 3 redaction(s)");
  });
});

describe("failure messages", () => {
  it.each<[string, unknown, string, string]>([
    ["the back end's text", "endpoint: http://x is not https", "Couldn't read app context.", "endpoint: http://x is not https"],
    ["the back end's error", new BackendError("staging: 503"), "Couldn't read app context.", "staging: 503"],
    ["the back end's empty error", new BackendError(""), "Couldn't read app context.", "Couldn't open the review page."],
    ["a script error", new TypeError("boom"), "boom", "boom"],
    ["anything else", { code: 3 }, "Couldn't read app context.", "Couldn't open the review page."],
    ["nothing", undefined, "Couldn't read app context.", "Couldn't open the review page."],
  ])("%s", (_, failure, forPreview, forSubmit) => {
    expect(previewFailureMessage(failure)).toBe(forPreview);
    expect(submitFailureMessage(failure)).toBe(forSubmit);
  });
});

describe("dialog session", () => {
  let backend: FakeBackend;
  let toasts: [NoticeKind, string, string][];
  let session: BugReportSession;
  const phase = () => session.getState().phase;
  const flags = () => session.getState().flags;
  const calls = (cmd: string) => backend.calls.filter((c) => c.cmd === cmd);
  const pending = (cmd: string) => {
    const found = backend.pending.filter((p) => p.cmd === cmd);
    return found[found.length - 1];
  };

  beforeEach(() => {
    backend = fakeBackend();
    toasts = [];
    session = createBugReportSession({
      invoke: backend.invoke,
      notify: (kind, title, message) => toasts.push([kind, title, message]),
      t: (key) => i18n.t(key),
    });
  });

  async function openWith(answer: BugReportPreview) {
    session.open();
    pending("prepare_bug_report").resolve(answer);
    await settle();
  }

  it("shows loading until the first preview, then the preview with system info ticked only", async () => {
    expect(phase()).toEqual({ name: "loading" });
    session.open();
    expect(calls("prepare_bug_report")).toEqual([{ cmd: "prepare_bug_report", args: {} }]);
    expect(phase().name).toBe("loading");
    const p = preview();
    pending("prepare_bug_report").resolve(p);
    await settle();
    expect(phase()).toEqual({ name: "ready", preview: p });
    expect(flags()).toEqual({ includeSystemInfo: true, includePrefs: false, includeLogs: false });
  });

  it("every preview puts the flags back to their defaults", async () => {
    await openWith(preview());
    session.setFlag("includeSystemInfo", false);
    session.setFlag("includePrefs", true);
    session.setFlag("includeLogs", true);
    expect(flags()).toEqual({ includeSystemInfo: false, includePrefs: true, includeLogs: true });
    session.close();
    session.open();
    expect(flags().includePrefs).toBe(true);
    pending("prepare_bug_report").resolve(preview({ logs: "other\n" }));
    await settle();
    expect(flags()).toEqual(DEFAULT_FLAGS);
  });

  it("the log tail cannot be ticked without a log, nor any flag changed while submitting", async () => {
    await openWith(preview({ logs: "", logRedactionCount: 0 }));
    session.setFlag("includeLogs", true);
    expect(flags().includeLogs).toBe(false);
    session.submit();
    session.setFlag("includePrefs", true);
    expect(flags().includePrefs).toBe(false);
  });

  it("a failed preview shows the fixed text, and submitting then does nothing", async () => {
    session.open();
    pending("prepare_bug_report").reject("state: poisoned");
    await settle();
    expect(phase()).toEqual({ name: "error", message: "Couldn't read app context." });
    session.submit();
    expect(calls("submit_bug_report_to_browser")).toEqual([]);
  });

  it("an answer after closing is ignored; opening again shows the second request's answer only", async () => {
    session.open();
    const first = pending("prepare_bug_report");
    session.close();
    first.resolve(preview({ logs: "first\n" }));
    await settle();
    expect(phase().name).toBe("loading");

    session.open();
    const second = pending("prepare_bug_report");
    session.close();
    session.open();
    const third = pending("prepare_bug_report");
    third.resolve(preview({ logs: "third\n" }));
    second.reject(new Error("late"));
    await settle();
    expect(phase()).toMatchObject({ name: "ready", preview: { logs: "third\n" } });
  });

  it("submits the flags under args and opens, with an info toast", async () => {
    const p = preview();
    await openWith(p);
    session.setFlag("includeLogs", true);
    session.submit();
    expect(phase()).toEqual({ name: "submitting", preview: p });
    const args: SubmitArgs = { includeSystemInfo: true, includePrefs: false, includeLogs: true };
    expect(calls("submit_bug_report_to_browser")).toEqual([{ cmd: "submit_bug_report_to_browser", args: { args } }]);
    session.submit();
    expect(calls("submit_bug_report_to_browser")).toHaveLength(1);

    const result = { url: "https://pebblecove.app/bug/abc", expiresAt: "2030-01-01T00:00:00Z" };
    pending("submit_bug_report_to_browser").resolve(result);
    await settle();
    expect(phase()).toEqual({ name: "opened", preview: p, result });
    expect(toasts).toEqual([
      ["info", "Bug report opened in your browser", "Finish the form there to send it. The link expires in 1 hour."],
    ]);
  });

  it("a failed submission keeps the sections and the choice for a retry, with an error toast", async () => {
    const p = preview();
    await openWith(p);
    session.setFlag("includePrefs", true);
    session.submit();
    const text = "Report is too large. Untick the log tail and try again.";
    pending("submit_bug_report_to_browser").reject(text);
    await settle();
    expect(phase()).toEqual({ name: "submit_error", preview: p, message: text });
    expect(toasts).toEqual([["error", "Couldn’t open the bug report", text]]);

    expect(flags().includePrefs).toBe(true);
    session.setFlag("includePrefs", false);
    session.submit();
    expect(calls("submit_bug_report_to_browser").map((c) => c.args)).toEqual([
      { args: { includeSystemInfo: true, includePrefs: true, includeLogs: false } },
      { args: { includeSystemInfo: true, includePrefs: false, includeLogs: false } },
    ]);
    pending("submit_bug_report_to_browser").reject(new Error("bridge gone"));
    await settle();
    expect(phase()).toMatchObject({ name: "submit_error", message: "bridge gone" });
  });

  it("closing does not cancel a submission; opening again shows the notice until the new preview", async () => {
    await openWith(preview());
    session.submit();
    session.close();
    const result = { url: "https://pebblecove.app/bug/x", expiresAt: "" };
    pending("submit_bug_report_to_browser").resolve(result);
    await settle();
    expect(phase()).toMatchObject({ name: "opened", result });
    expect(toasts).toHaveLength(1);

    session.open();
    expect(phase().name).toBe("opened");
    pending("prepare_bug_report").resolve(preview());
    await settle();
    expect(phase().name).toBe("ready");
  });
});

// The dialog's body and footer as markup.
function render(state: Partial<BugReportState> & { phase: BugReportPhase }): string {
  const s: BugReportState = { flags: DEFAULT_FLAGS, request: 0, ...state };
  return renderToStaticMarkup(
    <>
      <BugReportBody state={s} onFlag={() => {}} />
      <footer>
        <BugReportFooter phase={s.phase} onClose={() => {}} onSubmit={() => {}} />
      </footer>
    </>,
  );
}

const checkboxes = (html: string) =>
  [...html.matchAll(/<input type="checkbox"([^>]*)>/g)].map((m) => ({
    checked: m[1].includes('checked=""'),
    disabled: m[1].includes('disabled=""'),
  }));

const buttons = (html: string) =>
  [...html.matchAll(/<button([^>]*)>(.*?)<\/button>/g)].map((m) => ({
    label: m[2].replace(/<[^>]+>/g, ""),
    disabled: m[1].includes('disabled=""'),
  }));

describe("dialog markup", () => {
  const p = preview();

  it("loading: the hint text and a disabled submit", () => {
    const html = render({ phase: { name: "loading" } });
    expect(html).toContain('<div class="text-hint">Loading…</div>');
    expect(checkboxes(html)).toEqual([]);
    expect(buttons(html)).toEqual([
      { label: "Cancel", disabled: false },
      { label: "Open review in browser", disabled: true },
    ]);
  });

  it("error: the box with the message; submit stays enabled", () => {
    const html = render({ phase: { name: "error", message: "Couldn't read app context." } });
    expect(html).toMatch(/role="alert"[^>]*>Couldn&#x27;t read app context\.<\/div>/);
    expect(buttons(html).map((b) => b.disabled)).toEqual([false, false]);
  });

  it("ready: the facts, the three rows with their lines, and no log text while unticked", () => {
    const html = render({ phase: { name: "ready", preview: p } });
    for (const text of ["Always sent", "App version", "v0.3.1", "linux (Debian GNU/Linux 13 (trixie) (kernel 6.12.0))",
      "x86_64 · 16384 MB · 2 screen(s) · en-US", "theme=dark · stash=3 items · ttl=24h",
      `${p.logs.length} chars · 1 redaction(s)`, "Last lines of the app log."]) {
      expect(html).toContain(text);
    }
    expect(checkboxes(html)).toEqual([
      { checked: true, disabled: false },
      { checked: false, disabled: false },
      { checked: false, disabled: false },
    ]);
    expect(html).not.toContain("<pre");
    expect(html).not.toContain('role="alert"');
  });

  it("ticking the log tail shows the text in a bounded scrolling block", () => {
    const html = render({ phase: { name: "ready", preview: p }, flags: { ...DEFAULT_FLAGS, includeLogs: true } });
    const pre = html.match(/<pre class="([^"]*)"[^>]*>([^<]*)<\/pre>/);
    expect(pre?.[1].split(" ")).toEqual(expect.arrayContaining(["max-h-32", "overflow-auto", "text-[10px]"]));
    expect(pre?.[2]).toBe("INFO started\nWARN mail [redacted: email]\n");
  });

  it("without a log the log row is dimmed, cannot be ticked and says so", () => {
    const html = render({ phase: { name: "ready", preview: preview({ logs: "", logRedactionCount: 0 }) } });
    expect(checkboxes(html)[2]).toEqual({ checked: false, disabled: true });
    expect(html).toContain("(no log file yet)");
    expect(html).not.toContain("chars ·");
    expect([...html.matchAll(/opacity:([\d.]+)/g)].map((m) => m[1])).toEqual(["1", "1", "0.55"]);
  });

  it("submitting: every checkbox and the submit disabled, reading Opening…; Cancel available", () => {
    const html = render({ phase: { name: "submitting", preview: p } });
    expect(checkboxes(html).map((c) => c.disabled)).toEqual([true, true, true]);
    expect(buttons(html)).toEqual([
      { label: "Cancel", disabled: false },
      { label: "Opening…", disabled: true },
    ]);
  });

  it("submit_error: the sections, then the error box, and the submit enabled again", () => {
    const html = render({ phase: { name: "submit_error", preview: p, message: "network: <refused>" } });
    expect(html.indexOf("Optional sections")).toBeLessThan(html.indexOf('role="alert"'));
    expect(html).toContain(">network: &lt;refused&gt;</div>");
    expect(buttons(html)[1]).toEqual({ label: "Open review in browser", disabled: false });
  });

  it("opened: only the notice with the URL, and only Ready", () => {
    const url = "https://pebblecove.app/bug/abc?t=1";
    const html = render({ phase: { name: "opened", preview: p, result: { url, expiresAt: "" } } });
    expect(html).toContain("Opened in your browser");
    expect(html).toContain(`>${url.replace("&", "&amp;")}</div>`);
    expect(html).not.toContain("Always sent");
    expect(checkboxes(html)).toEqual([]);
    expect(buttons(html)).toEqual([{ label: "Ready", disabled: false }]);
  });
});
