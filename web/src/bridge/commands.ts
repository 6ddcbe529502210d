// The contract with the back end: every command it answers, with its
// arguments and its answer, and every event the page hears or sends.
// The names must match the back end's command table (checked by a test).

import type {
  AccentColor,
  ActivationEvent,
  AppInfo,
  BugReportPreview,
  ConversionEstimate,
  ConversionKind,
  ConversionProgress,
  DockNotify,
  NotificationEntry,
  Preferences,
  ReleaseOutcome,
  StashItem,
  StashStats,
  SubmitArgs,
  SubmitResult,
  UpdateCheckResult,
  UpdateDownloadProgress,
} from "../types";

type None = Record<string, never>;
type Id = { id: string };

export interface Commands {
  get_stash_items: { args: None; answer: StashItem[] };
  get_stash_stats: { args: None; answer: StashStats };
  add_stash_item: { args: { path: string }; answer: StashItem | null };
  add_text_to_stash: { args: { content: string }; answer: StashItem | null };
  remove_stash_item: { args: Id; answer: null };
  undo_remove: { args: None; answer: boolean };
  can_undo: { args: None; answer: boolean };
  release_stash_item: { args: Id; answer: ReleaseOutcome };
  clear_stash: { args: None; answer: null };
  toggle_stash_selection: { args: Id; answer: null };
  select_all_stash: { args: { selected: boolean }; answer: null };
  reorder_stash_item: { args: { id: string; delta: number }; answer: null };
  open_file_path: { args: { path: string }; answer: null };
  open_stash_folder: { args: None; answer: null };
  open_roadmap_url: { args: None; answer: null };
  copy_stash_item_path: { args: Id; answer: null };
  reveal_stash_item: { args: Id; answer: null };
  share_stash_item: { args: Id; answer: null };
  email_stash_item: { args: Id; answer: null };
  show_drop_zone: { args: None; answer: null };
  hide_drop_zone: { args: None; answer: null };
  // The answer is the job's id.
  convert_stash_items: { args: { ids: string[]; options: ConversionKind }; answer: string };
  convert_stash_item: { args: { id: string; options: ConversionKind }; answer: string };
  estimate_conversion: { args: { id: string; options: ConversionKind }; answer: ConversionEstimate };
  zip_stash_items: { args: { ids: string[] }; answer: null };
  compress_stash_item: { args: Id; answer: null };
  extract_stash_item: { args: Id; answer: null };
  strip_metadata_from_stash_item: { args: Id; answer: null };
  get_app_info: { args: None; answer: AppInfo };
  get_system_accent: { args: None; answer: AccentColor };
  get_preferences: { args: None; answer: Preferences };
  update_preferences: { args: { prefs: Preferences }; answer: null };
  start_activation: { args: None; answer: null };
  stop_activation: { args: None; answer: null };
  get_notification_history: { args: None; answer: NotificationEntry[] };
  clear_notification_history: { args: None; answer: null };
  open_quick_preview: { args: { itemId: string }; answer: null };
  open_stash_search: { args: None; answer: null };
  read_stash_text: { args: { path: string; maxBytes: number }; answer: string };
  // A PNG data URL.
  get_native_preview_data_uri: { args: { path: string; targetPx: number }; answer: string };
  check_for_update: { args: None; answer: UpdateCheckResult };
  install_pending_update: { args: None; answer: null };
  prepare_bug_report: { args: None; answer: BugReportPreview };
  submit_bug_report_to_browser: { args: { args: SubmitArgs }; answer: SubmitResult };
}

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]["args"];
export type AnswerOf<C extends CommandName> = Commands[C]["answer"];

// The arguments after the name: none to write for a command that takes none.
export type ArgsParam<C extends CommandName> = ArgsOf<C> extends None ? [args?: None] : [args: ArgsOf<C>];

// The one typed call. Every caller goes through a value of this type.
export type Invoke = <C extends CommandName>(cmd: C, ...args: ArgsParam<C>) => Promise<AnswerOf<C>>;

// Events by name, with their payloads.
export interface Events {
  "stash-changed": StashItem[];
  "preferences-changed": Preferences;
  "notification-added": NotificationEntry;
  "activation-event": ActivationEvent;
  "dock-notify": DockNotify;
  "conversion-progress": ConversionProgress;
  "update-download-progress": UpdateDownloadProgress;
  "dock-open-convert": { itemIds?: unknown; intent?: unknown };
  "dock-quick-preview": unknown;
  "quick-preview-show": unknown;
  // The page's own window gained or lost the focus.
  "pebblecove://focus": unknown;
  "pebblecove://blur": unknown;
}

export type EventName = keyof Events;
