/*
 * Serves the stash commands: listing, adding, removing, releasing, selecting and reordering items
 * held by the StashManager in the shared state. A command that alters the stash calls the manager
 * first and then changed, so listeners are told once the new list is in place. Adding goes through
 * stage, which turns an escaped failure into a null answer. The two list queries wait for the
 * saved list to load and therefore run asynchronously, as the staging commands do.
 */
#include "commands/stash.h"

#include <exception>
#include <memory>
#include <string>

#include "commands/log_target.h"
#include "commands/path_safety.h"
#include "common/log.h"
#include "common/utf8.h"
#include "modules/augment/staging/staging.h"
#include "state/app_state.h"

namespace commands {

namespace {

using nlohmann::ordered_json;
using StatePtr = std::shared_ptr<state::AppState>;

// A change is followed by the list and, where the dock shows it, a redraw.
void changed(const state::AppState& state, bool redraw_dock) {
  state.announce().stash_changed();
  if (redraw_dock) state.announce().redraw_dock();
}

ordered_json item_or_null(const std::optional<stash::StashItem>& item) {
  return item ? item->serialize() : ordered_json(nullptr);
}

// Staging on the pool thread the asynchronous command runs on; a failure
// that escapes it is logged as the worker's and answers null.
ordered_json stage(const StatePtr& state, const char* command,
                   const std::function<std::optional<stash::StashItem>()>& work) {
  std::optional<stash::StashItem> item;
  try {
    // The work runs on the calling thread, so the callers' lambdas may capture their locals by
    // reference.
    item = work();
  } catch (const std::exception& e) {
    common::log::error(kLogTarget, "{}: stage worker join failed: {}", command, e.what());
    return nullptr;
  } catch (...) {
    common::log::error(kLogTarget, "{}: stage worker join failed: {}", command, "unknown failure");
    return nullptr;
  }
  // Runs even when the work gave no item; a failure that was caught has already returned without
  // announcing anything.
  changed(*state, true);
  return item_or_null(item);
}

ordered_json add_stash_item(const StatePtr& state, const std::string& path) {
  // A refused path is logged and answered with null before anything is staged, so no list change
  // is announced for it.
  auto checked = validate_user_path(path);
  if (!checked) {
    common::log::warn(kLogTarget, "add_stash_item: rejected path: {}", checked.error());
    return nullptr;
  }
  const std::string text = common::decode_utf8_lossy(checked->native());
  return stage(state, "add_stash_item", [&] { return state->stash->add_from_path(text); });
}

ordered_json add_text_to_stash(const StatePtr& state, const std::string& content) {
  return stage(state, "add_text_to_stash", [&] { return state->stash->add_text(content); });
}

void clear_stash(const StatePtr& state) {
  state->stash->clear();
  // The ids are read after the clear, so the sweep judges directories by what the manager still
  // counts as live then, not by the list before it.
  auto swept = augment::staging::sweep_orphans(state->stash->live_staged_uuids());
  if (!swept) {
    // The list is already cleared by now, so a failed sweep is just logged and the change is still
    // announced.
    common::log::warn(kLogTarget, "clear_stash: orphan sweep failed: {}", swept.error().message);
  } else if (*swept > 0) {
    common::log::info(kLogTarget, "clear_stash: swept {} orphan directory(ies)", *swept);
  }
  changed(*state, true);
}

ordered_json release_stash_item(const StatePtr& state, const std::string& id) {
  auto outcome = state->stash->release_item(id);
  // The outcome is announced ahead of the list change and then also returned to the caller as
  // JSON.
  notices::announce_release(state->announce(), outcome);
  changed(*state, true);
  return outcome.to_json();
}

}  // namespace

ordered_json stash_list_json(const stash::StashManager::Snapshot& items) {
  ordered_json list = ordered_json::array();
  // A null list gives an empty array, the same answer as a list without items.
  if (items) {
    for (const auto& item : *items) list.push_back(item.serialize());
  }
  return list;
}

std::string stash_list_text(const stash::StashManager::Snapshot& items) {
  if (!items || items->empty()) return "[]";
  // The keys and the values' own lengths, with room for escapes: one
  // allocation (the room left over is never touched).
  const auto length = [](const std::optional<std::string>& v) { return v ? v->size() : 0; };
  // Two bytes for the brackets; an item whose values total 400 bytes then adds 160 + 400 + 100 =
  // 660. This is an estimate and not a limit: a string with more escapes than that still grows as
  // needed.
  size_t size = 2;
  for (const auto& item : *items) {
    const size_t values = item.id.size() + item.name.size() + length(item.path) + length(item.staged_path) +
                          length(item.preview) + length(item.mime_type);
    size += 160 + values + values / 4;
  }
  std::string out;
  out.reserve(size);
  out += '[';
  for (const auto& item : *items) {
    // Just the opening bracket is there before the first item, so a length above 1 means an item
    // came before and needs a comma after it.
    if (out.size() > 1) out += ',';
    item.append_event_text(out);
  }
  out += ']';
  return out;
}

ordered_json stash_stats_json(const stash::StashManager& stash) {
  auto items = stash.items();
  // Stays 0 for a null list, as does the count below, so the answer has the same keys either way.
  uint64_t total = 0;
  if (items) {
    for (const auto& item : *items) total += item.size_bytes;
  }
  ordered_json out = ordered_json::object();
  out["count"] = static_cast<uint64_t>(items ? items->size() : 0);
  out["totalBytes"] = total;
  // The folder is a native path and may hold bytes that are not UTF-8, which a JSON string cannot
  // carry, hence the lossy decoding.
  out["stagingRoot"] = common::decode_utf8_lossy(augment::staging::get_staging_root().native());
  return out;
}

std::vector<dispatch::Row> stash_rows() {
  using dispatch::Runs;
  auto state = dispatch::state<state::AppState>;
  auto id = [] { return dispatch::key<std::string>("id"); };
  return {
      // The list is answered once the saved one is in, never a start-up's
      // empty one: on the pool, which may wait for it.
      dispatch::row(
          "get_stash_items", Runs::Async,
          [](StatePtr s) {
            // Blocks its thread until the saved list is in, which is why this row must not move to
            // the main thread.
            s->stash->wait_loaded();
            // Written straight from the items, as the list's event is.
            return framework::written_value(stash_list_text(s->stash->items()));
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
          [](StatePtr s, std::string path) { return add_stash_item(s, path); }, state(),
          dispatch::key<std::string>("path")),
      dispatch::row(
          "add_text_to_stash", Runs::Async,
          [](StatePtr s, std::string content) { return add_text_to_stash(s, content); }, state(),
          dispatch::key<std::string>("content")),
      dispatch::row(
          "remove_stash_item", Runs::MainThread,
          [](StatePtr s, std::string item) {
            // The change is announced whether or not an item had this id; the manager's answer is
            // not consulted.
            s->stash->remove_item(item);
            changed(*s, true);
          },
          state(), id()),
      dispatch::row(
          "undo_remove", Runs::MainThread,
          [](StatePtr s) {
            // With nothing to undo the command answers false and announces nothing, so the windows
            // and the dock do no needless work.
            if (!s->stash->undo_last_remove()) return false;
            changed(*s, true);
            return true;
          },
          state()),
      dispatch::row("can_undo", Runs::MainThread, [](StatePtr s) { return s->stash->can_undo(); }, state()),
      dispatch::row(
          "release_stash_item", Runs::MainThread,
          [](StatePtr s, std::string item) { return release_stash_item(s, item); }, state(), id()),
      dispatch::row(
          "clear_stash", Runs::MainThread, [](StatePtr s) { clear_stash(s); }, state()),
      dispatch::row(
          "toggle_stash_selection", Runs::MainThread,
          [](StatePtr s, std::string item) {
            s->stash->toggle_selection(item);
            // A selection is announced to the list's listeners without a dock redraw;
            // select_all_stash does the same.
            changed(*s, false);
          },
          state(), id()),
      dispatch::row(
          "select_all_stash", Runs::MainThread,
          [](StatePtr s, bool selected) {
            s->stash->select_all(selected);
            changed(*s, false);
          },
          state(), dispatch::key<bool>("selected")),
      dispatch::row(
          "reorder_stash_item", Runs::MainThread,
          [](StatePtr s, std::string item, int32_t delta) {
            s->stash->reorder_item(item, delta);
            // Unlike a selection, a new order also asks for a dock redraw.
            changed(*s, true);
          },
          state(), id(), dispatch::key<int32_t>("delta")),
  };
}

}  // namespace commands
