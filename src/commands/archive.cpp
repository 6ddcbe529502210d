/*
 * Turns stash items into archives and back, by two routes. Zipping packs several items inside the
 * call, swaps them for the archive in the stash, then announces the change. Compressing and
 * extracting check a single item and hand it to the job pool, so their success means only that the
 * job started. Both routes use state->jobs to refuse an item that is already busy.
 */
#include "commands/archive.h"

#include <algorithm>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "commands/log_target.h"
#include "common/log.h"
#include "framework/app.h"
#include "modules/augment/archive/archive.h"
#include "modules/augment/zip/zip_items.h"
#include "modules/item_jobs/service.h"
#include "modules/item_jobs/texts.h"
#include "state/app_state.h"

namespace commands {

namespace {

using StatePtr = std::shared_ptr<state::AppState>;
using Status = common::Status<std::string>;

// Ids with no item are skipped, and only an empty result is an error. Every claim taken here is
// released on each return path after it.
Status zip_stash_items(const StatePtr& state, const std::vector<std::string>& ids) {
  std::vector<stash::StashItem> found;
  for (const std::string& id : ids) {
    if (auto item = state->stash->get_item(id)) found.push_back(std::move(*item));
  }
  if (found.empty()) return common::err(std::string("No items to zip"));
  // Packing reads the items' files: none of them may change meanwhile.
  item_jobs::ItemJobs& jobs = *state->jobs;
  std::vector<std::string> marked;
  for (const stash::StashItem& item : found) {
    if (jobs.claim(item.id)) {
      // Holds just the claims this call took, so that a failure never releases one belonging to
      // another job.
      marked.push_back(item.id);
    } else if (std::find(marked.begin(), marked.end(), item.id) == marked.end()) {
      // All or nothing: one busy item gives back the earlier claims and packs nothing. For ids {a,
      // a} the second claim of a is refused too, but a is already in marked, so the loop goes on.
      for (const std::string& id : marked) jobs.unclaim(id);
      return common::err(item_jobs::busy_answer(item.name));
    }
  }
  auto archive = augment::zip::zip_items(found);
  // Released before the result is checked, so a failed packing doesn't leave the items busy.
  for (const std::string& id : marked) jobs.unclaim(id);
  if (!archive) return common::err(archive.error().to_string());
  state->stash->replace_items(ids, std::move(*archive));
  state->announce().stash_changed();
  state->announce().redraw_dock();
  return common::Unit{};
}

// Starts the job on the item-job pool and answers at once.
Status start_one_item(const StatePtr& state, const char* command, item_jobs::Job job, stash::StashItem item) {
  // Copied first, because item is moved into start and the busy answer still needs its name.
  const std::string name = item.name;
  auto started = state->jobs->start(std::move(job), std::move(item));
  if (started) return common::Unit{};
  if (started.error() == item_jobs::Refusal::Busy) return common::err(item_jobs::busy_answer(name));
  common::log::error(kLogTarget, "{}: {}", command, item_jobs::kNoWorker);
  return common::err(fmt::format("{}: {}", command, item_jobs::kNoWorker));
}

Status compress_stash_item(const StatePtr& state, const std::string& id) {
  auto item = state->stash->get_item(id);
  if (!item) return common::err(std::string("Item not found"));
  // A folder item that already counts as a zip archive is refused as well.
  if (item->kind != stash::StashItemKind::Folder || augment::archive::is_zip_archive(*item)) {
    return common::err(fmt::format("\"{}\" can't be compressed", item->name));
  }
  return start_one_item(state, "compress_stash_item", item_jobs::Job::compress(), std::move(*item));
}

Status extract_stash_item(const StatePtr& state, const std::string& id) {
  auto item = state->stash->get_item(id);
  if (!item) return common::err(std::string("Item not found"));
  if (!item->staged_path || !augment::archive::is_zip_archive(*item)) {
    return common::err(fmt::format("\"{}\" isn't a zip archive", item->name));
  }
  return start_one_item(state, "extract_stash_item", item_jobs::Job::extract(), std::move(*item));
}

}  // namespace

// Zipping runs Async since its handler does the packing itself; the other two only check the item
// and start a job, so they can run on the main thread.
std::vector<dispatch::Row> archive_rows() {
  using dispatch::Runs;
  auto state = dispatch::state<state::AppState>;
  return {
      dispatch::row(
          "zip_stash_items", Runs::Async,
          [](StatePtr s, std::vector<std::string> ids) { return zip_stash_items(s, ids); }, state(),
          dispatch::key<std::vector<std::string>>("ids")),
      dispatch::row(
          "compress_stash_item", Runs::MainThread,
          [](StatePtr s, std::string id) { return compress_stash_item(s, id); }, state(),
          dispatch::key<std::string>("id")),
      dispatch::row(
          "extract_stash_item", Runs::MainThread,
          [](StatePtr s, std::string id) { return extract_stash_item(s, id); }, state(),
          dispatch::key<std::string>("id")),
  };
}

}  // namespace commands
