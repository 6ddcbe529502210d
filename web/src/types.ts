// Payloads the back end sends and answers, as the page reads them.

export type Rgb = [number, number, number];
export type ThemeMode = "system" | "light" | "dark";

export interface GeneralPrefs {
  theme: ThemeMode;
  customAccent: Rgb | null;
  customTint: Rgb | null;
  customTintStrength: number;
  backgroundOpacity: number;
  reducedMotion: boolean;
  launchOnStartup: boolean;
  stashSlotLimit: number;
  stashTtlHours: number;
}

export type TriggerName = "clutchKey" | "dwellEdge";
export type Edge = "top" | "bottom" | "left" | "right";

export interface ActivationPrefs {
  enabledTriggers: TriggerName[];
  clutchKey: string;
  dwellEdge: Edge;
  dwellThresholdMs: number;
  dragDistanceThreshold: number;
  edgeMarginPx: number;
  suppressInFullscreen: boolean;
}

export interface DropZonePrefs {
  positionMode: "edge" | "cursor";
  edgeSide: Edge;
  edgeAlignment: "start" | "center" | "end";
  edgeDistancePx: number;
  dragInMode: "move" | "copy";
  hideBehavior: "autoHide" | "peek";
  toggleHotkey: string;
  tooltipDelayMs: number;
  quicklookModifier: "none" | "shift" | "control" | "option" | "command";
  multiSelectModifier: "shift" | "control" | "option" | "command";
}

export interface ContextMenuPrefs {
  actions: string[];
  showMore: boolean;
}

export type ImageFormat = "webp" | "jpeg" | "png" | "gif";
export type DocumentFormat = "plainText" | "markdown" | "html";

export type ConversionKind =
  | { type: "image"; format: ImageFormat; quality: number; maxDimension: number | null }
  | { type: "document"; format: DocumentFormat };

export interface QuickConvertPreset {
  id: string;
  label: string;
  kind: ConversionKind;
  sourceExtensions: string[];
}

export interface ConversionSettings {
  defaultImage: ConversionKind;
  defaultDocument: ConversionKind;
  quickPresets: QuickConvertPreset[];
}

// The whole preferences object. The page edits a section by copying it, so
// sections and keys it does not know go back to the back end unchanged.
export interface Preferences {
  activation: ActivationPrefs;
  compression: Record<string, unknown>;
  conversion: ConversionSettings;
  dropZone: DropZonePrefs;
  general: GeneralPrefs;
  updates: Record<string, unknown>;
  contextMenu: ContextMenuPrefs;
}

export type StashItemKind = "file" | "image" | "text" | "folder";

export interface StashItem {
  id: string;
  kind: StashItemKind;
  name: string;
  sizeBytes: number;
  path: string | null;
  stagedPath: string | null;
  preview: string | null;
  mimeType: string | null;
  selected: boolean;
  stagedAt: number;
  missing: boolean;
}

export interface StashStats {
  count: number;
  totalBytes: number;
  stagingRoot: string;
}

export interface AppInfo {
  version: string;
  platform: string;
}

export interface ConversionEstimate {
  bytes: number;
  before: number;
}

export type NotificationKind = "info" | "warn" | "error" | "conversion";

export interface NotificationEntry {
  id: string;
  kind: NotificationKind;
  title: string;
  message: string | null;
  at: number;
}

export type DragPhase = "idle" | "dragging" | "activated";

export interface ActivationEvent {
  phase: DragPhase;
  trigger: "dwellEdge" | "clutchKey" | null;
  cursorX: number;
  cursorY: number;
}

export type NoticeKind = "info" | "warn" | "error";

export interface DockNotify {
  kind: NoticeKind;
  title: string;
  message?: string | null;
}

export type ConversionPhase = "started" | "progress" | "done" | "error";

export interface ConversionProgress {
  jobId: string;
  completed: number;
  total: number;
  currentName: string;
  phase: ConversionPhase;
  message: string | null;
  deltaBytes: number;
}

export interface AccentColor {
  r: number;
  g: number;
  b: number;
}

// What a bug report holds, as prepare_bug_report answers it.
export interface BugReportPreview {
  mandatory: { appVersion: string; osPlatform: string; osVersion: string };
  systemInfo: { cpuArch: string; ramMb: number; screenCount: number; locale: string };
  // Any key may be missing.
  prefs: {
    theme?: ThemeMode;
    reducedMotion?: boolean;
    stashSlotLimit?: number;
    stashTtlHours?: number;
    hideBehavior?: "peek" | "autoHide";
    stashItemCount?: number;
  };
  logs: string;
  logRedactionCount: number;
}

// The chosen sections of a bug report, as submit_bug_report_to_browser takes them.
export interface SubmitArgs {
  includeSystemInfo: boolean;
  includePrefs: boolean;
  includeLogs: boolean;
}

export interface SubmitResult {
  url: string;
  expiresAt: string;
}

export interface UpdateCheckResult {
  available: boolean;
  version: string | null;
  date: string | null;
  notes: string | null;
}

export interface UpdateDownloadProgress {
  downloaded: number;
  total: number;
}

// What release_stash_item did with the item.
export type ReleaseOutcome =
  | { kind: "released"; name: string; path: string }
  | { kind: "removedOnly"; name: string }
  | { kind: "restoreFailed"; name: string; error: string }
  | { kind: "notFound" };
