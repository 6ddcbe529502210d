#include "state/app_state.h"

#include <malloc.h>
#include <stdexcept>
#include <thread>

#include "common/json_read.h"
#include "common/json_text.h"
#include "common/thread.h"
#include "common/paths.h"
#include "common/private_dir.h"
#include "common/log.h"
#include "modules/augment/staging/staging.h"

namespace state {
namespace {

constexpr const char* kTarget = "pebblecove_lib::state";

using nlohmann::json;

template <class T>
using Reader = std::function<common::Result<T, std::string>(const json&)>;

const Reader<preferences::Preferences> kReadPreferences = [](const json& v) {
  return preferences::Preferences::deserialize(v);
};

const Reader<std::vector<stash::StashItem>> kReadStash =
    [](const json& v) -> common::Result<std::vector<stash::StashItem>, std::string> {
  std::vector<stash::StashItem> items;
  auto element = [](const json& e) { return stash::StashItem::deserialize(e); };
  if (auto f = common::json_read::list_into(items, element)(v)) return common::err(*f);
  return items;
};

const Reader<std::vector<NotificationEntry>> kReadHistory = [](const json& v) { return history_from_value(v); };

// The stash file's record: the list as it is when written. The stash is
// not kept alive for it (it holds the hook that holds the persister).
persistence::ValueWriter stash_writer(std::weak_ptr<const stash::StashManager> stash) {
  return [stash = std::move(stash)](std::string& out, unsigned at) {
    auto live = stash.lock();
    if (!live) throw std::runtime_error("the stash is gone");
    write_stash_record(out, *live->items(), at);
  };
}

// The saved list, then the orphan sweep: only when the manifest was
// readable, as with an unreadable one every staged copy would look orphaned.
void load_stash(persistence::Store& store, const std::shared_ptr<stash::StashManager>& shared) {
  stash::StashManager& stash = *shared;
  auto manifest = persistence::Persister::load(store, kStashFile, kReadStash);
  std::vector<stash::StashItem> saved;
  if (manifest.record) {
    common::log::info(kTarget, "stash: hydrating {} item(s) from manifest", manifest.record->size());
    saved = std::move(*manifest.record);
  }
  stash.finish_loading(std::move(saved), false);
  // The list is the record now: the parsed file is let go.
  if (auto adopted = persistence::Persister::adopt(store, kStashFile, stash_writer(shared)); !adopted)
    common::log::debug(kTarget, "stash: {}", adopted.error());

  if (manifest.unreadable) {
    common::log::warn(kTarget, "staging: orphan sweep skipped: {} could not be read", kStashFile);
  } else if (auto swept = augment::staging::sweep_orphans(stash.live_staged_uuids()); !swept) {
    common::log::warn(kTarget, "staging: orphan sweep failed: {}", swept.error().message);
  } else if (*swept > 0) {
    common::log::info(kTarget, "staging: swept {} orphan directory(ies)", *swept);
  }
  // The parsed file is gone: its memory goes back to the system, which
  // this thread's heap would keep otherwise.
  ::malloc_trim(0);
}

std::shared_ptr<AppState> start(std::optional<std::filesystem::path> data_dir, bool background);

}  // namespace

std::shared_ptr<const preferences::Preferences> SharedPreferences::snapshot() const {
  std::shared_lock lock(mu);
  return current;
}

void SharedPreferences::replace(std::shared_ptr<const preferences::Preferences> next) {
  std::unique_lock lock(mu);
  current = std::move(next);
}

std::shared_ptr<AppState> AppState::load() { return load(common::app_data_dir()); }

std::shared_ptr<AppState> AppState::load(std::optional<std::filesystem::path> data_dir) {
  return start(std::move(data_dir), false);
}

std::shared_ptr<AppState> AppState::load_in_background() { return load_in_background(common::app_data_dir()); }

std::shared_ptr<AppState> AppState::load_in_background(std::optional<std::filesystem::path> data_dir) {
  return start(std::move(data_dir), true);
}

namespace {

std::shared_ptr<AppState> start(std::optional<std::filesystem::path> data_dir, bool background) {
  auto state = std::make_shared<AppState>();

  // The data folder holds what the user stashed: only theirs to enter.
  if (data_dir) {
    if (auto made = common::ensure_private_dir(*data_dir); !made) {
      common::log::warn(kTarget, "data folder: {}: {}", data_dir->string(), made.error().message);
    }
  }

  // The staging root and the copies of earlier versions.
  std::filesystem::path root = data_dir ? *data_dir / "pebblecove" : augment::staging::default_staging_root();
  augment::staging::init_staging_root(root);
  if (auto migrated = augment::staging::migrate_from_legacy_root(root); !migrated) {
    common::log::warn(kTarget, "staging: migration failed: {}", migrated.error().message);
  } else if (*migrated > 0) {
    common::log::info(kTarget, "staging: migrated {} item(s) from legacy temp root", *migrated);
  }

  auto store = std::make_shared<persistence::Store>(data_dir);

  // The preferences.
  auto prefs = persistence::Persister::load(*store, kPreferencesFile, kReadPreferences);
  if (!prefs.record) common::log::debug(kTarget, "preferences: no saved payload, using defaults");
  state->prefs = std::make_shared<SharedPreferences>();
  state->prefs->current = std::make_shared<const preferences::Preferences>(
      prefs.record ? std::move(*prefs.record) : preferences::Preferences::defaults());

  // The persister, then the stash with its save hook; its saved list comes
  // in with finish_loading.
  state->persister = persistence::Persister::create(store);
  state->stash = std::make_shared<stash::StashManager>();
  state->stash->begin_loading();
  state->stash->set_on_change([persister = state->persister, stash = std::weak_ptr<const stash::StashManager>(
                                                                  state->stash)](const std::vector<stash::StashItem>&) {
    if (auto live = stash.lock()) save_stash_manifest(*persister, std::move(live));
  });
  state->stash->set_on_persist([persister = state->persister] { return persister->write_through(kStashFile); });

  // The history, whole, even beyond the limit.
  auto history = persistence::Persister::load(*store, kNotificationsFile, kReadHistory);
  state->notifications = std::make_shared<NotificationHistory>();
  if (history.record) state->notifications->entries = std::move(*history.record);

  // The empty slots.
  state->pending_update = std::make_shared<Slot<framework::updater::Update>>();

  // The stash's saved list.
  // Without a thread to spare, the list is read here: never lost.
  if (!background || !common::spawn_thread("pebblecove-load", [store, stash = state->stash] { load_stash(*store, stash); })) {
    load_stash(*store, state->stash);
  }
  return state;
}

}  // namespace

void write_stash_record(std::string& out, const std::vector<stash::StashItem>& items, unsigned at) {
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  bool first = true;
  for (const stash::StashItem& item : items) {
    if (!first) out += ",\n";
    first = false;
    out.append(at + 2, ' ');
    common::append_json_text(out, item.stored_value(), 2, at + 2);
  }
  out += '\n';
  out.append(at, ' ');
  out += ']';
}

void save_stash_manifest(persistence::Persister& persister, std::shared_ptr<const stash::StashManager> stash) {
  persister.queue_written(kStashFile, stash_writer(stash));
}

void AppState::push_notification(NotificationEntry entry) {
  std::unique_lock lock(notifications->mu);
  auto& list = notifications->entries;
  list.insert(list.begin(), std::move(entry));
  if (list.size() > kHistoryLimit) list.resize(kHistoryLimit);
  auto queued = persister->queue_save(kNotificationsFile, [&list] { return history_to_value(list); });
  lock.unlock();
  if (!queued) common::log::error(kTarget, "notifications: failed to queue save: {}", queued.error());
}

void AppState::clear_notifications() {
  std::unique_lock lock(notifications->mu);
  notifications->entries.clear();
  auto queued = persister->queue_save(kNotificationsFile, json::array());
  lock.unlock();
  if (!queued) common::log::error(kTarget, "notifications: failed to queue clear: {}", queued.error());
}

std::vector<NotificationEntry> AppState::notification_history() const {
  std::shared_lock lock(notifications->mu);
  return notifications->entries;
}

notices::Announcer& AppState::announce() const {
  if (announcer) return *announcer;
  return *notices::silent_announcer();
}

}  // namespace state
