import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { initI18n } from "./index";
import { tableKeys, UiStrings } from "./strings";

// Every key, grouped by the path before its last name.
const KEYS: Record<string, string> = {
  app: "title, tagline",
  status: "loading, error, idle, ready",
  activation: "title, idle, dragging, activated, cursor",
  settings:
    "tabsAriaLabel, appearance, appearanceHint, theme, themeSystem, themeLight, themeDark, backgroundOpacity, " +
    "backgroundOpacityHint, motion, motionHint, reducedMotion, reducedMotionHint, startup, startupHint, " +
    "launchOnStartup, launchOnStartupHint, history, undoRemove, undoHint, undo, clutchKeyTitle, " +
    "clutchKeyDescription, clutchKey, clutchKeyPicker, clutchKeyPickerHint, pressKey, dwellEdgeTitle, " +
    "dwellEdgeDescription, dwellEdge, dwellEdgeHint, suppressInFullscreenTitle, suppressInFullscreenDescription, " +
    "suppressInFullscreen, suppressInFullscreenHint, placement, placementHint, positionMode, posEdge, posCursor, " +
    "dockEdgeSide, dockEdgeSideHint, edgeBottom, edgeTop, edgeLeft, edgeRight, edgeTopComingSoon, " +
    "edgeLeftComingSoon, edgeRightComingSoon, edgeComingSoonToast, edgeComingSoonHint, edgeAlignment, " +
    "edgeAlignmentHint, alignStart, alignCenter, alignEnd, edgeDistance, edgeDistanceHint, behavior, behaviorHint, " +
    "dragInMode, dragInMove, dragInCopy, dragInMoveHint, dragInCopyHint, hideBehavior, hideAuto, hidePeek, " +
    "hideAutoHint, hidePeekHint, toggleHotkey, toggleHotkeyHint, pillInteraction, pillInteractionHint, " +
    "tooltipDelay, tooltipDelayHint, quicklookModifier, quicklookModifierHint, multiSelectModifier, " +
    "multiSelectModifierHint, modifierNone, modifierShift, modifierControl, modifierOption, modifierCommand, " +
    "capacity, capacityHint, stashLimit, imageProcessing, convertDescription, defaultFormat, timing, timingHint, " +
    "dwellTiming, dwellTimingHint, sensitivity, sensitivityHint, dragThreshold, dragThresholdHint, edgeMargin, " +
    "edgeMarginHint, dwellDisabledHint, activation",
  "settings.tab": "general, activation, dock, convert, advanced, help, account",
  "settings.accent": "title, hint, system, custom, followSystem, pick, hex",
  "settings.tint": "title, hint, none, custom, pick, hex, strength, strengthHint",
  "settings.storage":
    "title, description, stats, statsHint, statsBytes, ttl, ttlHint, ttlHoursSuffix, ttlNever, reveal, revealHint, " +
    "clear, clearHint, confirmTitle, confirmSubtitle, confirmBody, confirmCancel, confirmClear",
  "settings.notifications": "title, description, empty, clear",
  "settings.contextMenu":
    "title, hint, preview, previewHint, showMore, showMoreHint, morePreviewLabel, addAction, addActionHint, " +
    "noHidden, noVisibleActions, removeAction, moveUp, moveDown, resetDefaults",
  "settings.contextMenu.actions":
    "open, convert, resize, removeMetadata, compress, extract, duplicate, release, deleteFile, revealInFolder, " +
    "copyPath, share, email, moveLeft, moveRight",
  "settings.account.updates":
    "title, description, currentVersion, autoCheck, autoCheckHint, betaChannel, betaChannelHint, checkNow, " +
    "checking, upToDate, available, install, skip, viewNotes",
  "settings.account.toast": "updateUpToDate, updateAvailable, updateFail",
  "settings.help": "title, description, reportBug, reportBugHint, requestFeature, requestFeatureHint, browseRoadmap",
  "settings.help.toast": "bugOpened, bugOpenedHint, bugFail",
  "settings.help.preview":
    "title, description, always, alwaysHint, appVersion, osPlatform, optional, optionalHint, systemInfo, " +
    "systemInfoHint, prefs, prefsHint, logs, logsHint, redactionsNotice, submit, cancel, submitting, openedTitle, " +
    "openedHint, errorTitle, tryAgain",
  convert:
    "subtitle, format, quality, qualityWebpHint, resize, resizeOffHint, resizeOnHint, maxDimension, estimate, " +
    "estimating, run, running, cancel",
  "convert.title": "one, many",
  "convert.settings":
    "title, description, batch, batchDescription, convertSelected, selectAll, clearSelection, noItems, presets, " +
    "presetsDescription, addPreset, noPresets",
  search:
    "title, placeholder, emptyTitle, emptyHint, noResults, noResultsHint, open, remove, clear, close, items, " +
    "hintOpen, hintClose",
};

const expectedKeys = Object.entries(KEYS).flatMap(([path, names]) => names.split(", ").map((n) => `${path}.${n}`));

const TELLING: [string, string][] = [
  ["app.title", "PebbleCove"],
  ["status.loading", "Loading…"],
  ["status.error", "Something went wrong"],
  ["status.ready", "Ready"],
  ["activation.idle", "Idle"],
  ["activation.dragging", "Dragging"],
  ["activation.activated", "Activated"],
  ["settings.pressKey", "Press a key…"],
  ["settings.edgeComingSoonToast", "Other edges coming soon"],
  ["settings.edgeComingSoonHint",
    "Top, Left, and Right edges need a vertical pill layout that's still in progress. The dock stays on the bottom edge for now."],
  ["settings.dwellDisabledHint", "Enable dwell edge in Activation to use this."],
  ["settings.storage.statsBytes", "{{count}} items, {{size}}"],
  ["settings.storage.ttlHoursSuffix", " h"],
  ["settings.storage.ttlNever", "Never"],
  ["settings.storage.confirmTitle", "Clear the stash?"],
  ["settings.storage.confirmSubtitle", "{{count}} items ({{size}}) will be permanently removed."],
  ["settings.storage.confirmBody",
    "Staged files will be deleted from disk. This can't be undone by the Undo button -- only the most recent single remove can be undone."],
  ["settings.storage.confirmCancel", "Cancel"],
  ["settings.storage.confirmClear", "Clear stash"],
  ["settings.notifications.empty", "Nothing yet. Actions like conversions and file errors will appear here."],
  ["settings.contextMenu.noVisibleActions", "No actions in your menu yet — add one below."],
  ["settings.contextMenu.noHidden", "Every action is already in your menu."],
  ["settings.account.toast.updateUpToDate", "You’re on the latest version"],
  ["settings.account.toast.updateAvailable", "Update available"],
  ["settings.account.toast.updateFail", "Couldn’t check for updates"],
  ["settings.account.updates.available", "Update available: {{version}}"],
  ["settings.help.toast.bugOpened", "Bug report opened in your browser"],
  ["settings.help.toast.bugOpenedHint", "Finish the form there to send it. The link expires in 1 hour."],
  ["settings.help.toast.bugFail", "Couldn’t open the bug report"],
  ["convert.title.one", "Convert {{name}}"],
  ["convert.title.many", "Convert {{count}} items"],
  ["convert.resizeOnHint", "Longest side capped at {{px}} px; aspect ratio preserved."],
  ["convert.estimating", "Calculating estimated output…"],
  [
    "settings.suppressInFullscreenHint",
    "While the focused window is full screen (as the window manager marks it), drags don’t bring up the dock. " +
      "To silence the dock in a window that isn’t full screen, use the tray menu’s Pause.",
  ],
  ["search.placeholder", "Search files…"],
  ["search.emptyTitle", "Nothing stashed yet"],
  ["search.noResults", "No matches"],
];

// The keys the page's sources look up with t("…").
const SOURCES = import.meta.glob<string>(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}"], {
  query: "?raw",
  import: "default",
  eager: true,
});

function lookedUpKeys(): string[] {
  return Object.values(SOURCES).flatMap((text) => [...text.matchAll(/\bt\(\s*["'`]([^"'`]+)["'`]/g)].map((m) => m[1]));
}

describe("string table", () => {
  const keys = tableKeys(UiStrings);

  it("holds exactly the listed keys, in six groups of 2, 4, 5, 226, 27 and 13", () => {
    expect([...keys].sort()).toEqual([...expectedKeys].sort());
    const groups = Object.fromEntries(Object.keys(UiStrings).map((g) => [g, keys.filter((k) => k.startsWith(`${g}.`)).length]));
    expect(groups).toEqual({ app: 2, status: 4, activation: 5, settings: 226, convert: 27, search: 13 });
  });

  it("has every key the sources look up", () => {
    const used = lookedUpKeys();
    expect(used.length).toBeGreaterThan(0);
    expect(used.filter((k) => !keys.includes(k))).toEqual([]);
  });

  it.each(TELLING)("%s reads %j", (key, text) => {
    expect(initI18n().t(key)).toBe(text);
  });

  it("names no macOS-only thing a Linux desktop lacks", () => {
    const i18n = initI18n();
    const macOnly = /macOS|AirDrop|share sheet|Notification Cent|Accessibility permission|Finder|Dock icon/;
    expect(keys.filter((k) => macOnly.test(String(i18n.t(k))))).toEqual([]);
  });

  it("uses only the placeholders count, size, name, px and version", () => {
    const names = keys.flatMap((k) => [...String(initI18n().t(k)).matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]));
    expect(new Set(names)).toEqual(new Set(["count", "size", "name", "px", "version"]));
  });

  it("is English whatever the browser's language, and inserts markup unescaped for views to show as text", () => {
    const i18n = initI18n();
    expect(i18n.language).toBe("en");
    const title = i18n.t("convert.title.one", { name: "<b>a&b</b>.png" });
    expect(title).toBe("Convert <b>a&b</b>.png");
    expect(renderToStaticMarkup(<span>{title}</span>)).toBe("<span>Convert &lt;b&gt;a&amp;b&lt;/b&gt;.png</span>");
  });
});
