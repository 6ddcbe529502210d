#include "commands/archive.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "commands/dock_notify.h"
#include "commands/log_target.h"
#include "commands/stash.h"
#include "common/log.h"
#include "framework/app.h"
#include "modules/augment/archive/archive.h"
#include "modules/augment/zip/zip_items.h"
#include "modules/native_dock/controller/controller.h"
#include "modules/stash/staged_copy.h"
#include "state/app_state.h"

namespace commands {

namespace {

using StatePtr = std::shared_ptr<state::AppState>;
using Status = common::Status<std::string>;
using Operation = std::function<common::Result<stash::StashItem, augment::AugmentError>(const stash::StashItem&)>;

struct OneItemJob {
  const char* command;
  Operation operation;
  const char* done_title;    // with the old name
  const char* done_message;  // with the new name
  const char* failed_title;  // with the old name
};

Status zip_stash_items(framework::App& app, const StatePtr& state, const std::vector<std::string>& ids) {
  std::vector<stash::StashItem> found;
  for (const std::string& id : ids) {
    if (auto item = state->stash->get_item(id)) found.push_back(std::move(*item));
  }
  if (found.empty()) return common::err(std::string("No items to zip"));
  // Packing reads the items' files: none of them may change meanwhile.
  std::vector<std::string> marked;
  for (const stash::StashItem& item : found) {
    if (state->stash->try_mark_converting(item.id)) {
      marked.push_back(item.id);
    } else if (std::find(marked.begin(), marked.end(), item.id) == marked.end()) {
      for (const std::string& id : marked) state->stash->unmark_converting(id);
      return common::err(fmt::format("\"{}\" is already being worked on", item.name));
    }
  }
  auto archive = augment::zip::zip_items(found);
  for (const std::string& id : marked) state->stash->unmark_converting(id);
  if (!archive) return common::err(archive.error().to_string());
  state->stash->replace_items(ids, std::move(*archive));
  app.emit("stash-changed", stash_list_json(state->stash->items()));
  notify_dock(*state);
  return common::Unit{};
}

void run_one_item(framework::App* app, StatePtr state, std::shared_ptr<native_dock::DockController> dock,
                  const OneItemJob& job, stash::StashItem item) {
  const std::string id = item.id;
  const std::string old_name = item.name;
  auto out = job.operation(item);
  state->stash->unmark_converting(id);
  auto rerender = [&] {
    if (dock) dock->post_render();
  };
  if (!out) {
    rerender();
    emit_dock_notify(*app, DockNotify::warn(fmt::format(fmt::runtime(job.failed_title), old_name),
                                            out.error().to_string()));
    return;
  }
  const std::string new_name = out->name;
  const std::optional<std::string> produced = out->staged_path;
  if (!state->stash->update_item(id, std::move(*out))) {
    // Removed while the worker ran: the new copy must not stay behind.
    if (produced) stash::delete_staged_path(*produced);
    rerender();
    emit_dock_notify(*app, DockNotify::warn(fmt::format(fmt::runtime(job.failed_title), old_name),
                                            "removed from the stash meanwhile"));
    return;
  }
  app->emit("stash-changed", stash_list_json(state->stash->items()));
  rerender();
  emit_dock_notify(*app, DockNotify::info(fmt::format(fmt::runtime(job.done_title), old_name),
                                          fmt::format(fmt::runtime(job.done_message), new_name)));
}

// Marks the item, starts its worker and answers at once.
Status start_one_item(framework::App& app, const StatePtr& state, const OneItemJob& job, stash::StashItem item) {
  if (!state->stash->try_mark_converting(item.id)) {
    return common::err(fmt::format("\"{}\" is already being worked on", item.name));
  }
  auto dock = state->dock.load();
  if (dock) dock->post_render();
  const std::string id = item.id;
  try {
    std::thread([app = &app, state, dock, &job, item = std::move(item)]() mutable {
      run_one_item(app, state, dock, job, std::move(item));
    }).detach();
  } catch (const std::exception& e) {
    common::log::error(kLogTarget, "{}: worker failed to start: {}", job.command, e.what());
    state->stash->unmark_converting(id);
    if (dock) dock->post_render();
    return common::err(fmt::format("{}: {}", job.command, e.what()));
  }
  return common::Unit{};
}

const OneItemJob kCompress{"compress_stash_item", augment::archive::compress_to_zip, "Zipped \"{}\"", "Saved as {}.",
                           "Couldn't zip \"{}\""};
const OneItemJob kExtract{"extract_stash_item", augment::archive::extract_zip, "Extracted \"{}\"",
                          "Unpacked into {}.", "Couldn't extract \"{}\""};

Status compress_stash_item(framework::App& app, const StatePtr& state, const std::string& id) {
  auto item = state->stash->get_item(id);
  if (!item) return common::err(std::string("Item not found"));
  if (item->kind != stash::StashItemKind::Folder || augment::archive::is_zip_archive(*item)) {
    return common::err(fmt::format("\"{}\" can't be compressed", item->name));
  }
  return start_one_item(app, state, kCompress, std::move(*item));
}

Status extract_stash_item(framework::App& app, const StatePtr& state, const std::string& id) {
  auto item = state->stash->get_item(id);
  if (!item) return common::err(std::string("Item not found"));
  if (!item->staged_path || !augment::archive::is_zip_archive(*item)) {
    return common::err(fmt::format("\"{}\" isn't a zip archive", item->name));
  }
  return start_one_item(app, state, kExtract, std::move(*item));
}

}  // namespace

std::vector<dispatch::Row> archive_rows() {
  using dispatch::Runs;
  using framework::App;
  auto app = dispatch::app;
  auto state = dispatch::state<state::AppState>;
  return {
      dispatch::row(
          "zip_stash_items", Runs::Async,
          [](App* a, StatePtr s, std::vector<std::string> ids) { return zip_stash_items(*a, s, ids); }, app(),
          state(), dispatch::key<std::vector<std::string>>("ids")),
      dispatch::row(
          "compress_stash_item", Runs::MainThread,
          [](App* a, StatePtr s, std::string id) { return compress_stash_item(*a, s, id); }, app(), state(),
          dispatch::key<std::string>("id")),
      dispatch::row(
          "extract_stash_item", Runs::MainThread,
          [](App* a, StatePtr s, std::string id) { return extract_stash_item(*a, s, id); }, app(), state(),
          dispatch::key<std::string>("id")),
  };
}

}  // namespace commands
