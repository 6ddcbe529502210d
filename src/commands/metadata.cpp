#include "commands/metadata.h"

#include <memory>
#include <optional>
#include <string>

#include "modules/item_jobs/service.h"
#include "modules/item_jobs/texts.h"
#include "state/app_state.h"

namespace commands {

namespace {

using StatePtr = std::shared_ptr<state::AppState>;

// A failure answers its text and changes nothing; only a success is
// announced.
common::Status<std::string> strip_metadata_from_stash_item(const StatePtr& state, const std::string& id) {
  std::optional<stash::StashItem> item = state->stash->get_item(id);
  if (!item) return common::err(std::string("no such stash item"));
  if (!item->staged_path) return common::err(std::string("stash item has no staged file"));
  item_jobs::ItemJobs& jobs = *state->jobs;
  if (!jobs.claim(id)) return common::err(item_jobs::busy_answer(item->name));
  const item_jobs::Job job = item_jobs::Job::strip_metadata();
  item_jobs::Settled settled = jobs.settle(*item, jobs.produce(job, *item, {}));
  switch (settled.kind) {
    case item_jobs::Settled::Kind::Failed: return common::err(std::move(settled.error));
    case item_jobs::Settled::Kind::Removed: return common::err(std::string("no such stash item"));
    case item_jobs::Settled::Kind::Replaced: break;
  }
  jobs.announce(job, *item, settled);
  return common::Unit{};
}

}  // namespace

std::vector<dispatch::Row> metadata_rows() {
  using dispatch::Runs;
  return {
      dispatch::row(
          "strip_metadata_from_stash_item", Runs::Async,
          [](StatePtr s, std::string id) { return strip_metadata_from_stash_item(s, id); },
          dispatch::state<state::AppState>(), dispatch::key<std::string>("id")),
  };
}

}  // namespace commands
