import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initI18n } from "../../../i18n";
import { fakeBackend, settle, type FakeBackend } from "../../../testing/fakeBackend";
import type { Preferences } from "../../../types";
import {
  checkHint,
  createUpdateAutoCheck,
  createUpdateChecker,
  offerShown,
  systemClock,
  withSkippedVersion,
  type CheckerState,
  type UpdateCheckResult,
} from "./updates";

const t = initI18n().t;

const prefsWith = (updates: Record<string, unknown>) => ({ updates }) as unknown as Preferences;
const offer = (version: string | null, available = true): UpdateCheckResult =>
  ({ available, version, date: null, notes: null });

let backend: FakeBackend;
let prefs: Preferences | null;
let toasts: unknown[][];

beforeEach(() => {
  vi.useFakeTimers();
  backend = fakeBackend();
  prefs = prefsWith({ enabled: true, channel: "stable", skippedVersions: ["1.5.0"] });
  toasts = [];
});
afterEach(() => {
  vi.useRealTimers();
});

function checker(updatePrefs: (next: Preferences) => Promise<void> = async () => {}) {
  return createUpdateChecker({
    invoke: backend.invoke,
    clock: systemClock,
    toast: (...args) => toasts.push(args),
    prefs: () => prefs,
    updatePrefs,
  });
}

const checks = () => backend.calls.filter((c) => c.cmd === "check_for_update").length;

describe("a check", () => {
  it.each<[string, () => unknown, object, Partial<CheckerState>, unknown[] | undefined]>([
    ["nothing newer", () => offer(null, false), { kind: "uptoDate" }, { status: "uptoDate", update: null },
      ["info", "You’re on the latest version", undefined]],
    ["an empty version", () => offer(""), { kind: "uptoDate" }, { status: "uptoDate", update: null },
      ["info", "You’re on the latest version", undefined]],
    ["a skipped version", () => offer("1.5.0"), { kind: "skipped", version: "1.5.0" },
      { status: "uptoDate", update: null }, ["info", "You’re on the latest version", undefined]],
    ["a new version", () => offer("2.0.0"), { kind: "available", version: "2.0.0" },
      { status: "available", update: { version: "2.0.0", date: null, notes: null } },
      ["info", "Update available", "2.0.0"]],
    ["an error", () => { throw "updater check: 500"; }, { kind: "error", message: "updater check: 500" },
      { status: "error", error: "updater check: 500" }, ["error", "Couldn’t check for updates", "updater check: 500"]],
  ])("%s", async (_, answer, outcome, state, toast) => {
    backend.answer("check_for_update", answer);
    const c = checker();
    await expect(c.checkFromButton()).resolves.toEqual(outcome);
    expect(c.state()).toMatchObject(state);
    expect(toasts).toEqual([toast]);
  });

  it("runs once at a time; the second press answers alreadyInflight without a toast", async () => {
    const c = checker();
    const first = c.checkFromButton();
    expect(c.state().status).toBe("checking");
    await expect(c.checkFromButton()).resolves.toEqual({ kind: "alreadyInflight" });
    expect(checks()).toBe(1);
    backend.pending[0].resolve(offer("2.0.0"));
    await first;
    expect(toasts).toEqual([["info", "Update available", "2.0.0"]]);
  });

  it("an error keeps the offer it had", async () => {
    backend.answer("check_for_update", () => offer("2.0.0"));
    const c = checker();
    await c.checkNow();
    backend.answer("check_for_update", () => { throw "offline"; });
    await c.checkNow();
    expect(c.state()).toMatchObject({ status: "error", error: "offline", update: { version: "2.0.0" } });
    expect(offerShown(c.state())).toBe(false);
  });
});

describe("the check row's hint", () => {
  const at = (patch: Partial<CheckerState>): CheckerState =>
    ({ status: "idle", update: null, progress: null, error: null, ...patch });
  it.each<[Partial<CheckerState>, string | null]>([
    [{}, null],
    [{ status: "checking" }, "Checking…"],
    [{ status: "uptoDate" }, "You’re on the latest version."],
    [{ status: "available", update: { version: "2.0.0", date: null, notes: null } }, "Update available: 2.0.0"],
    [{ status: "downloading", progress: { downloaded: 0, total: 0 } }, null],
    [{ status: "downloading", progress: { downloaded: 1000, total: 2000 } }, "50%"],
    [{ status: "downloading", progress: { downloaded: 5000, total: 0 } }, null],
    [{ status: "downloading", progress: { downloaded: 1, total: 8 } }, "13%"],
    [{ status: "error", error: "install: bad signature" }, "install: bad signature"],
  ])("%j: %j", (patch, hint) => {
    expect(checkHint(at(patch), t)).toBe(hint);
  });
});

describe("background checks of the section", () => {
  it("run after a minute and every 4 hours, not while a check runs, and stop when switched off", async () => {
    const c = checker();
    c.setAutoCheck(true);
    const running = c.checkNow();
    vi.advanceTimersByTime(60_000);
    expect(checks()).toBe(1);
    backend.pending[0].resolve(offer(null, false));
    await running;
    vi.advanceTimersByTime(14_400_000 - 60_000);
    expect(checks()).toBe(2);
    backend.pending[1].resolve(offer(null, false));
    await settle();
    expect(toasts).toEqual([]);
    c.setAutoCheck(false);
    vi.advanceTimersByTime(3 * 14_400_000);
    expect(checks()).toBe(2);
    c.setAutoCheck(true);
    vi.advanceTimersByTime(60_000);
    expect(checks()).toBe(3);
    c.dispose();
    vi.advanceTimersByTime(14_400_000);
    expect(checks()).toBe(3);
  });
});

describe("install and skip", () => {
  async function offering(c: ReturnType<typeof checker>) {
    backend.answer("check_for_update", () => offer("2.0.0"));
    await c.checkNow();
  }

  it("skip adds the version once, and only once written shows the latest version", async () => {
    prefs = prefsWith({ enabled: true, skippedVersions: ["1.5.0", "1.5.0"] });
    let written: (() => void) | null = null;
    const sent: Preferences[] = [];
    const c = checker((next) => {
      sent.push(next);
      return new Promise((resolve) => (written = resolve));
    });
    await offering(c);
    const skipping = c.skip();
    expect(sent.map((p) => p.updates.skippedVersions)).toEqual([["1.5.0", "2.0.0"]]);
    expect(offerShown(c.state())).toBe(true);
    written!();
    await skipping;
    expect(c.state()).toMatchObject({ status: "uptoDate", update: null });
    expect(checkHint(c.state(), t)).toBe("You’re on the latest version.");
    expect(withSkippedVersion(sent[0], "2.0.0").updates.skippedVersions).toEqual(["1.5.0", "2.0.0"]);
  });

  it("a failing skip keeps the offer", async () => {
    const c = checker(() => Promise.reject("disk full"));
    await offering(c);
    await c.skip();
    expect(c.state()).toMatchObject({ status: "available", update: { version: "2.0.0" } });
    expect(offerShown(c.state())).toBe(true);
  });

  it("skip without an offer or without preferences does nothing", async () => {
    const sent: Preferences[] = [];
    const c = checker(async (next) => void sent.push(next));
    await c.skip();
    await offering(c);
    prefs = null;
    await c.skip();
    expect(sent).toEqual([]);
  });

  it("a failed install shows its text and Check now again", async () => {
    const c = checker();
    await c.installNow();
    expect(backend.calls.map((call) => call.cmd)).toEqual([]);
    await offering(c);
    const installing = c.installNow();
    expect(c.state()).toMatchObject({ status: "downloading", progress: { downloaded: 0, total: 0 } });
    c.onProgress({ downloaded: 1000, total: 2000 });
    expect(checkHint(c.state(), t)).toBe("50%");
    backend.pending[0].reject("install: signature mismatch");
    await installing;
    expect(c.state()).toMatchObject({ status: "error", error: "install: signature mismatch" });
    expect(checkHint(c.state(), t)).toBe("install: signature mismatch");
    expect(offerShown(c.state())).toBe(false);
  });
});

describe("the automatic check", () => {
  function auto() {
    return createUpdateAutoCheck({
      invoke: backend.invoke,
      clock: systemClock,
      toast: (...args) => toasts.push(args),
      prefs: () => prefs,
    });
  }

  it("announces a version once and a newer one later; skipped versions and failures stay quiet", async () => {
    const answers: (() => unknown)[] = [
      () => offer("2.0.0"), () => offer("2.0.0"), () => { throw "offline"; }, () => offer("1.5.0"),
      () => offer("2.1.0"),
    ];
    backend.answer("check_for_update", () => answers.shift()!());
    const a = auto();
    a.setEnabled(true);
    vi.advanceTimersByTime(60_000);
    await settle();
    for (let i = 0; i < 4; i++) {
      vi.advanceTimersByTime(14_400_000 - (i === 0 ? 60_000 : 0));
      await settle();
    }
    expect(checks()).toBe(5);
    expect(toasts).toEqual([["info", "Update available", "2.0.0"], ["info", "Update available", "2.1.0"]]);
    a.dispose();
  });

  it("runs nothing when the preferences load with updates off within the first minute", () => {
    prefs = null;
    const a = auto();
    a.setEnabled(true);
    vi.advanceTimersByTime(30_000);
    a.setEnabled(false);
    vi.advanceTimersByTime(10 * 14_400_000);
    expect(checks()).toBe(0);
  });

  it("keeps the last announced version when switched off and on", async () => {
    backend.answer("check_for_update", () => offer("2.0.0"));
    const a = auto();
    a.setEnabled(true);
    vi.advanceTimersByTime(60_000);
    await settle();
    a.setEnabled(false);
    a.setEnabled(true);
    vi.advanceTimersByTime(60_000);
    await settle();
    expect(checks()).toBe(2);
    expect(a.lastAnnounced()).toBe("2.0.0");
    expect(toasts.length).toBe(1);
  });
});
