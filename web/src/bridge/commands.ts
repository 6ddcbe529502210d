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

// Only the types matter; the values are there so the names exist at run time.
function command<Args, Answer>(): { args: Args; answer: Answer } {
  return {} as { args: Args; answer: Answer };
}

function event<Payload>(): Payload {
  return {} as Payload;
}

export const COMMANDS = {
  get_stash_items: command<None, StashItem[]>(),
  get_stash_stats: command<None, StashStats>(),
  add_stash_item: command<{ path: string }, StashItem | null>(),
  add_text_to_stash: command<{ content: string }, StashItem | null>(),
  remove_stash_item: command<Id, null>(),
  undo_remove: command<None, boolean>(),
  can_undo: command<None, boolean>(),
  release_stash_item: command<Id, ReleaseOutcome>(),
  clear_stash: command<None, null>(),
  toggle_stash_selection: command<Id, null>(),
  select_all_stash: command<{ selected: boolean }, null>(),
  reorder_stash_item: command<{ id: string; delta: number }, null>(),
  open_file_path: command<{ path: string }, null>(),
  open_stash_folder: command<None, null>(),
  open_roadmap_url: command<None, null>(),
  copy_stash_item_path: command<Id, null>(),
  reveal_stash_item: command<Id, null>(),
  share_stash_item: command<Id, null>(),
  email_stash_item: command<Id, null>(),
  show_drop_zone: command<None, null>(),
  hide_drop_zone: command<None, null>(),
  // The answer is the job's id.
  convert_stash_items: command<{ ids: string[]; options: ConversionKind }, string>(),
  convert_stash_item: command<{ id: string; options: ConversionKind }, string>(),
  estimate_conversion: command<{ id: string; options: ConversionKind }, ConversionEstimate>(),
  zip_stash_items: command<{ ids: string[] }, null>(),
  compress_stash_item: command<Id, null>(),
  extract_stash_item: command<Id, null>(),
  strip_metadata_from_stash_item: command<Id, null>(),
  get_app_info: command<None, AppInfo>(),
  get_system_accent: command<None, AccentColor>(),
  get_preferences: command<None, Preferences>(),
  update_preferences: command<{ prefs: Preferences }, null>(),
  start_activation: command<None, null>(),
  stop_activation: command<None, null>(),
  get_notification_history: command<None, NotificationEntry[]>(),
  clear_notification_history: command<None, null>(),
  open_quick_preview: command<{ itemId: string }, null>(),
  open_stash_search: command<None, null>(),
  read_stash_text: command<{ path: string; maxBytes: number }, string>(),
  // A PNG data URL.
  get_native_preview_data_uri: command<{ path: string; targetPx: number }, string>(),
  check_for_update: command<None, UpdateCheckResult>(),
  install_pending_update: command<None, null>(),
  prepare_bug_report: command<None, BugReportPreview>(),
  submit_bug_report_to_browser: command<{ args: SubmitArgs }, SubmitResult>(),
};

export type Commands = typeof COMMANDS;

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]["args"];
export type AnswerOf<C extends CommandName> = Commands[C]["answer"];

// The arguments after the name: none to write for a command that takes none.
export type ArgsParam<C extends CommandName> = ArgsOf<C> extends None ? [args?: None] : [args: ArgsOf<C>];

// The one typed call. Every caller goes through a value of this type.
export type Invoke = <C extends CommandName>(cmd: C, ...args: ArgsParam<C>) => Promise<AnswerOf<C>>;

// Events by name, with their payloads.
export const EVENTS = {
  "stash-changed": event<StashItem[]>(),
  "preferences-changed": event<Preferences>(),
  "notification-added": event<NotificationEntry>(),
  "activation-event": event<ActivationEvent>(),
  "dock-notify": event<DockNotify>(),
  "conversion-progress": event<ConversionProgress>(),
  "update-download-progress": event<UpdateDownloadProgress>(),
  "dock-open-convert": event<{ itemIds?: unknown; intent?: unknown }>(),
  "dock-quick-preview": event<unknown>(),
  "quick-preview-show": event<unknown>(),
  // The page's own window gained or lost the focus.
  "pebblecove://focus": event<unknown>(),
  "pebblecove://blur": event<unknown>(),
};

export type Events = typeof EVENTS;

export type EventName = keyof Events;
