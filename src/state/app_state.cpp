#include "state/app_state.h"

#include "common/json_read.h"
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

nlohmann::ordered_json stash_value(const std::vector<stash::StashItem>& items) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& item : items) out.push_back(item.serialize());
  return out;
}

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

  // The stash, from its manifest.
  state->stash = std::make_shared<stash::StashManager>();
  auto manifest = persistence::Persister::load(*store, kStashFile, kReadStash);
  if (manifest.record) {
    common::log::info(kTarget, "stash: hydrating {} item(s) from manifest", manifest.record->size());
    state->stash->hydrate_from_manifest(std::move(*manifest.record), false);
  }

  // The orphan sweep, only when the manifest was readable: with an unreadable
  // one every staged copy would look orphaned.
  if (manifest.unreadable) {
    common::log::warn(kTarget, "staging: orphan sweep skipped: {} could not be read", kStashFile);
  } else if (auto swept = augment::staging::sweep_orphans(state->stash->live_staged_uuids()); !swept) {
    common::log::warn(kTarget, "staging: orphan sweep failed: {}", swept.error().message);
  } else if (*swept > 0) {
    common::log::info(kTarget, "staging: swept {} orphan directory(ies)", *swept);
  }

  // The persister, then the stash's save hook.
  state->persister = persistence::Persister::create(store);
  state->stash->set_on_change([persister = state->persister](const std::vector<stash::StashItem>& items) {
    save_stash_manifest(*persister, items);
  });
  state->stash->set_on_persist([persister = state->persister] { return persister->write_through(kStashFile); });

  // The history, whole, even beyond the limit.
  auto history = persistence::Persister::load(*store, kNotificationsFile, kReadHistory);
  state->notifications = std::make_shared<NotificationHistory>();
  if (history.record) state->notifications->entries = std::move(*history.record);

  // The empty slots.
  state->pending_update = std::make_shared<Slot<framework::updater::Update>>();
  return state;
}

void save_stash_manifest(persistence::Persister& persister, const std::vector<stash::StashItem>& items) {
  auto queued = persister.queue_save(kStashFile, [&items] { return stash_value(items); });
  if (!queued) common::log::error(kTarget, "stash: failed to queue manifest save: {}", queued.error());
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
