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

// The whole preferences object. The page edits a section by copying it, so
// sections and keys it does not know go back to the back end unchanged.
export interface Preferences {
  activation: Record<string, unknown>;
  compression: Record<string, unknown>;
  conversion: Record<string, unknown>;
  dropZone: Record<string, unknown>;
  general: GeneralPrefs;
  updates: Record<string, unknown>;
  contextMenu: Record<string, unknown>;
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
