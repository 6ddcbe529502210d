#pragma once
// The one application state of the process: current preferences, the
// stash, the persister, the notification history and the slots for the
// dock, the activation engine and a found update. Built once at start-up
// and shared until exit.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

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

// A value behind a mutex; an empty pointer is an empty slot.
template <class T>
struct Slot {
  mutable std::mutex mu;
  std::shared_ptr<T> value;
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

  std::shared_ptr<SharedPreferences> prefs;
  Slot<activation::ActivationEngine> activation;
  std::shared_ptr<stash::StashManager> stash;
  Slot<native_dock::DockController> dock;
  std::shared_ptr<persistence::Persister> persister;
  std::shared_ptr<NotificationHistory> notifications;
  std::shared_ptr<Slot<framework::updater::Update>> pending_update;

  // Newest first; the list is cut to 80 at each addition and saved.
  void push_notification(NotificationEntry entry);
  void clear_notifications();
  std::vector<NotificationEntry> notification_history() const;
};

// The stash change hook: queues the list as "stash.json".
void save_stash_manifest(persistence::Persister& persister, const std::vector<stash::StashItem>& items);

}  // namespace state
