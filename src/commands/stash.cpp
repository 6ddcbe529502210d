#include "commands/stash.h"

#include <exception>
#include <memory>
#include <string>

#include "commands/dock_notify.h"
#include "commands/log_target.h"
#include "commands/path_safety.h"
#include "common/log.h"
#include "common/utf8.h"
#include "framework/app.h"
#include "modules/augment/staging/staging.h"
#include "state/app_state.h"

namespace commands {

namespace {

using nlohmann::ordered_json;
using StatePtr = std::shared_ptr<state::AppState>;

// "stash-changed" with the list as it is now.
void emit_stash_changed(framework::App& app, const state::AppState& state) {
  app.emit("stash-changed", stash_list_json(state.stash->items()));
}

// A change is followed by the list and, where the dock shows it, a redraw.
void changed(framework::App& app, const state::AppState& state, bool redraw_dock) {
  emit_stash_changed(app, state);
  if (redraw_dock) notify_dock(state);
}

ordered_json item_or_null(const std::optional<stash::StashItem>& item) {
  return item ? item->serialize() : ordered_json(nullptr);
}

// Staging on the pool thread the asynchronous command runs on; a failure
// that escapes it is logged as the worker's and answers null.
ordered_json stage(framework::App& app, const StatePtr& state, const char* command,
                   const std::function<std::optional<stash::StashItem>()>& work) {
  std::optional<stash::StashItem> item;
  try {
    item = work();
  } catch (const std::exception& e) {
    common::log::error(kLogTarget, "{}: stage worker join failed: {}", command, e.what());
    return nullptr;
  } catch (...) {
    common::log::error(kLogTarget, "{}: stage worker join failed: {}", command, "unknown failure");
    return nullptr;
  }
  changed(app, *state, true);
  return item_or_null(item);
}

ordered_json add_stash_item(framework::App& app, const StatePtr& state, const std::string& path) {
  auto checked = validate_user_path(path);
  if (!checked) {
    common::log::warn(kLogTarget, "add_stash_item: rejected path: {}", checked.error());
    return nullptr;
  }
  const std::string text = common::decode_utf8_lossy(checked->native());
  return stage(app, state, "add_stash_item", [&] { return state->stash->add_from_path(text); });
}

ordered_json add_text_to_stash(framework::App& app, const StatePtr& state, const std::string& content) {
  return stage(app, state, "add_text_to_stash", [&] { return state->stash->add_text(content); });
}

void clear_stash(framework::App& app, const StatePtr& state) {
  state->stash->clear();
  auto swept = augment::staging::sweep_orphans(state->stash->live_staged_uuids());
  if (!swept) {
    common::log::warn(kLogTarget, "clear_stash: orphan sweep failed: {}", swept.error().message);
  } else if (*swept > 0) {
    common::log::info(kLogTarget, "clear_stash: swept {} orphan directory(ies)", *swept);
  }
  changed(app, *state, true);
}

ordered_json release_stash_item(framework::App& app, const StatePtr& state, const std::string& id) {
  auto outcome = state->stash->release_item(id);
  emit_release_notify(app, outcome);
  changed(app, *state, true);
  return outcome.to_json();
}

}  // namespace

ordered_json stash_list_json(const stash::StashManager::Snapshot& items) {
  ordered_json list = ordered_json::array();
  if (items) {
    for (const auto& item : *items) list.push_back(item.serialize());
  }
  return list;
}

ordered_json stash_stats_json(const stash::StashManager& stash) {
  auto items = stash.items();
  uint64_t total = 0;
  if (items) {
    for (const auto& item : *items) total += item.size_bytes;
  }
  ordered_json out = ordered_json::object();
  out["count"] = static_cast<uint64_t>(items ? items->size() : 0);
  out["totalBytes"] = total;
  out["stagingRoot"] = common::decode_utf8_lossy(augment::staging::get_staging_root().native());
  return out;
}

std::vector<dispatch::Row> stash_rows() {
  using dispatch::Runs;
  using framework::App;
  auto app = dispatch::app;
  auto state = dispatch::state<state::AppState>;
  auto id = [] { return dispatch::key<std::string>("id"); };
  return {
      // The list is answered once the saved one is in, never a start-up's
      // empty one: on the pool, which may wait for it.
      dispatch::row(
          "get_stash_items", Runs::Async,
          [](StatePtr s) {
            s->stash->wait_loaded();
            return stash_list_json(s->stash->items());
          },
          state()),
      dispatch::row(
          "get_stash_stats", Runs::Async,
          [](StatePtr s) {
            s->stash->wait_loaded();
            return stash_stats_json(*s->stash);
          },
          state()),
      dispatch::row(
          "add_stash_item", Runs::Async,
          [](App* a, StatePtr s, std::string path) { return add_stash_item(*a, s, path); }, app(), state(),
          dispatch::key<std::string>("path")),
      dispatch::row(
          "add_text_to_stash", Runs::Async,
          [](App* a, StatePtr s, std::string content) { return add_text_to_stash(*a, s, content); }, app(), state(),
          dispatch::key<std::string>("content")),
      dispatch::row(
          "remove_stash_item", Runs::MainThread,
          [](App* a, StatePtr s, std::string item) {
            s->stash->remove_item(item);
            changed(*a, *s, true);
          },
          app(), state(), id()),
      dispatch::row(
          "undo_remove", Runs::MainThread,
          [](App* a, StatePtr s) {
            if (!s->stash->undo_last_remove()) return false;
            changed(*a, *s, true);
            return true;
          },
          app(), state()),
      dispatch::row("can_undo", Runs::MainThread, [](StatePtr s) { return s->stash->can_undo(); }, state()),
      dispatch::row(
          "release_stash_item", Runs::MainThread,
          [](App* a, StatePtr s, std::string item) { return release_stash_item(*a, s, item); }, app(), state(), id()),
      dispatch::row(
          "clear_stash", Runs::MainThread, [](App* a, StatePtr s) { clear_stash(*a, s); }, app(), state()),
      dispatch::row(
          "toggle_stash_selection", Runs::MainThread,
          [](App* a, StatePtr s, std::string item) {
            s->stash->toggle_selection(item);
            changed(*a, *s, false);
          },
          app(), state(), id()),
      dispatch::row(
          "select_all_stash", Runs::MainThread,
          [](App* a, StatePtr s, bool selected) {
            s->stash->select_all(selected);
            changed(*a, *s, false);
          },
          app(), state(), dispatch::key<bool>("selected")),
      dispatch::row(
          "reorder_stash_item", Runs::MainThread,
          [](App* a, StatePtr s, std::string item, int32_t delta) {
            s->stash->reorder_item(item, delta);
            changed(*a, *s, true);
          },
          app(), state(), id(), dispatch::key<int32_t>("delta")),
  };
}

}  // namespace commands
