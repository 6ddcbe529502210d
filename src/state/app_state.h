#pragma once
// The one application state of the process: current preferences, the
// stash, the persister, the notification history and the slots for the
// dock, the activation engine and a found update. Built once at start-up
// and shared until exit.
//
// Every thread the program runs, who starts it, what it may lock and how
// it ends. Each starts through common/thread.h, named. A lock is held only to copy or swap, or to keep saves in the
// order of the changes (the stash's emit lock and the history's lock, each
// around one queued save); nobody posts and waits or redraws under a lock.
// Where locks nest the line names the outer one first; the persister's
// pending lock is always the innermost.
//
//   main           The process; runs GTK, every window, the tray, the
//                  setup hook and the run events. Owns GTK and the dock.
//                  Takes the locks of the state and the stash as it reads
//                  and changes them. Ends when the main loop quits; run()
//                  then stops the task pool, flushes the persister and exits.
//   context        lib/context_thread ("pebblecove-ctx"): builds the
//                  application context on an 8 MiB stack before anything
//                  else runs; locks nothing; joined by run().
//   single         framework/plugins/single_instance ("pebblecove-si"),
//   instance       started by run(): accepts a second launch and posts its
//                  callback to the main thread; locks nothing of ours.
//                  Stopped and joined when run() drops the listener at exit.
//   persister      persistence::Persister::create ("pebblecove-flusher"):
//                  writes the due saves. Holds
//   flusher        the persister's pass lock for a pass and, under it, the
//                  pending lock (to take the due saves), the store's lock and
//                  a store file's lock (to render its keys; under it the
//                  stash's list lock, to take the list the stash file is
//                  written from). Ends once the Persister is gone.
//   stash          AppState::load_in_background ("pebblecove-load"), at
//   loader         start-up: reads the stash file (the store's lock and the
//                  file's lock), puts the saved list into the stash (its own
//                  locks, and its emit lock around the change hook when items
//                  came in meanwhile), runs the stash's when_loaded callbacks
//                  (they post to the main thread), lets the parsed file go
//                  (the file's lock) and sweeps the orphans. Detached; ends
//                  once that is done.
//   stash          state/sweeper ("pebblecove-sweeper", spawn_stash_sweeper,
//   sweeper        the last step of setup): reads the preferences snapshot,
//                  sweeps the stash (the stash's own locks; its change hook
//                  runs under the stash's emit lock and queues the manifest),
//                  then announces with no lock held (the announcer copies the
//                  dock pointer out of its slot and posts to the main thread)
//                  and records the notice (the history's lock, and under it
//                  the pending lock, so saves keep the order of the changes).
//                  Detached; ends with the process.
//   task pool      framework::TaskPool::shared ("pebblecove-task"), made by
//                  the first asynchronous command: runs those commands, which
//                  take the locks their modules take and answer through the
//                  main thread. Never destroyed (a forked child must not wait
//                  for it); run() stops it before the exit flush. A bug-report
//                  submission posts to the main thread and waits (at most
//                  10 s, holding no lock) for the screen count and the browser.
//   engine         modules/activation ("pebblecove-engine"), one per running
//                  ActivationEngine, started by start_activation or the
//                  tray's "Pause" (main thread, under the activation slot's
//                  lock): waits on the input channel (its own lock), reads
//                  the engine's settings lock and the preferences snapshot
//                  to copy them, the stash list to count it; posts the dock's
//                  show, hide and Space tasks and the sentinel's arming, and
//                  emits through the framework. Joined by stop (the slot's
//                  holders, and run() at exit); leaves by itself when its
//                  monitors are gone, and the engine then counts as stopped.
//   xi2 monitor    platform/linux/xi2_monitors ("pebblecove-xi2"), one per
//                  hook id of a started engine: its own X connection, blocks
//                  in poll on it and a wake eventfd, sends without waiting
//                  (the channel's lock only). Joined when the engine stops;
//                  ends by itself when its display is lost.
//   item-job       modules/item_jobs ("pebblecove-item-job"), a
//   pool           platform::WorkerPool of 2 to 8 threads made by the first
//                  job, never destroyed. Runs the one-item jobs of the
//                  commands and the dock (extract, compress, strip metadata,
//                  convert: the file work, then the stash's own locks to
//                  unmark and replace, then the announcer with no lock held)
//                  and each convert_stash_items batch, which waits for its
//                  steps on the conversion pool (isolated, so it runs only its
//                  own), then emits the final event and records the summary
//                  (the history's lock); it holds the batch's failure lock
//                  only to append or copy.
//   conversion     oneTBB workers, one per logical processor, shared by the
//   pool           batches: run the steps, which take the stash's own locks
//                  and wait in the conversion memory budget (its own lock)
//                  until their picture fits; announce without holding a lock.
//   dock pool      platform/worker_pool ("pebblecove-dock-pool"), 2 to 8
//                  workers made by the first
//                  drop on the dock: stage the dropped paths (the stash's own
//                  locks, its hook queues the manifest); in move mode one
//                  worker at a time writes the manifest through the persister
//                  (its pass lock, then the locks the flusher takes) before
//                  it removes the originals. Joined when the dock's spawner
//                  is dropped.
//   previews       native_dock/thumbnails, one detached thread per preview
//                  the dock asks for: "pebblecove-native-preview" (the
//                  desktop's thumbnail or a drawn one, with child processes
//                  it waits for) and "pebblecove-highres-decode" (a large
//                  picture decoded to the tile's size). Take the thumbnail
//                  cache's lock only to store the result, then post the
//                  dock's redraw. End with their preview.
//   icons          theme_icon ("pebblecove-icons"), once, started by the
//                  first theme apply: draws the application icons (no lock
//                  of ours), then hands them to the main thread through an
//                  idle callback. Detached; ends when they are drawn.
//   helpers        joined inside one call, named after it: the ZIP writer's
//                  compressors ("pebblecove-zip", one per logical processor,
//                  the writer's own lock), the extractor's helpers
//                  ("pebblecove-unzip") and PDF text reading
//                  ("pebblecove-pdf-text", each with its own document).
// Libraries run threads of their own (libvips workers, GLib's D-Bus worker,
// WebKit's processes and threads, libcurl's name lookups) behind their
// calls; none of them calls back into our code.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "modules/item_jobs/service.h"
#include "modules/notices/announcer.h"
#include "modules/persistence/persister.h"
#include "modules/preferences/preferences.h"
#include "modules/stash/manager.h"
#include "state/notification.h"

namespace native_dock {
class DockController;
}
namespace activation {
class ActivationEngine;
}
namespace framework::updater {
struct Update;
}

namespace state {

inline constexpr const char* kPreferencesFile = "preferences.json";
inline constexpr const char* kStashFile = "stash.json";
inline constexpr const char* kNotificationsFile = "notifications.json";
inline constexpr size_t kHistoryLimit = 80;

// The current preferences snapshot; readers copy the pointer, the one
// writer swaps it whole. Shared with the dock and the activation engine.
struct SharedPreferences {
  mutable std::shared_mutex mu;
  std::shared_ptr<const preferences::Preferences> current;

  std::shared_ptr<const preferences::Preferences> snapshot() const;
  void replace(std::shared_ptr<const preferences::Preferences> next);
};

// A value behind a mutex; an empty pointer is an empty slot. The lock is
// held only to copy or swap the pointer: whoever uses the value copies it
// out first and calls it with the lock let go.
template <class T>
struct Slot {
  mutable std::mutex mu;
  std::shared_ptr<T> value;

  std::shared_ptr<T> load() const {
    std::lock_guard lock(mu);
    return value;
  }
  void store(std::shared_ptr<T> next) {
    std::lock_guard lock(mu);
    value = std::move(next);
  }
};

struct NotificationHistory {
  mutable std::shared_mutex mu;
  std::vector<NotificationEntry> entries;  // newest first
};

class AppState {
 public:
  // Start-up: staging root, legacy migration, the three records, orphan
  // sweep, the persister and the stash's change hook. Never fails.
  static std::shared_ptr<AppState> load();
  // The same with the application data folder given (none: undetermined).
  static std::shared_ptr<AppState> load(std::optional<std::filesystem::path> data_dir);
  // As load, but the stash's saved list and the orphan sweep after it are
  // read on the stash loader thread: the stash is loading until they are in
  // (StashManager::wait_loaded, when_loaded).
  static std::shared_ptr<AppState> load_in_background();
  static std::shared_ptr<AppState> load_in_background(std::optional<std::filesystem::path> data_dir);

  std::shared_ptr<SharedPreferences> prefs;
  Slot<activation::ActivationEngine> activation;
  std::shared_ptr<stash::StashManager> stash;
  Slot<native_dock::DockController> dock;
  std::shared_ptr<persistence::Persister> persister;
  std::shared_ptr<NotificationHistory> notifications;
  std::shared_ptr<Slot<framework::updater::Update>> pending_update;
  // How changes reach the windows and the dock: installed by the program's
  // setup before any thread that announces starts, then never replaced.
  std::shared_ptr<notices::Announcer> announcer;
  // Extract, compress, strip metadata and convert: installed with the
  // announcer it reports through.
  std::shared_ptr<item_jobs::ItemJobs> jobs;

  // The installed announcer, else one that drops everything.
  notices::Announcer& announce() const;

  // Newest first; the list is cut to 80 at each addition and saved.
  void push_notification(NotificationEntry entry);
  void clear_notifications();
  std::vector<NotificationEntry> notification_history() const;
};

// The stash change hook: queues "stash.json", written on the thread that
// saves it from the list as it is then (never older than at the call), so
// no list is copied or held while the save waits.
void save_stash_manifest(persistence::Persister& persister, std::shared_ptr<const stash::StashManager> stash);

// Appends the list as the stash file holds it (persistence::ValueWriter).
void write_stash_record(std::string& out, const std::vector<stash::StashItem>& items, unsigned at);

}  // namespace state
