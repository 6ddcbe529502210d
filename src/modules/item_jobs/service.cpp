/*
 * Runs one job on one stash item and tells the user how it ended. start claims the item and queues
 * run, which calls produce for the output, settle to hand it to the stash, and announce for the
 * dock and the notice. The converting mark kept by the stash is what joins these steps: it is
 * taken before the work is queued and given back in settle, or in start when queueing fails.
 */
#include "modules/item_jobs/service.h"

#include "modules/augment/staging/staging.h"
#include "modules/item_jobs/texts.h"
#include "modules/stash/staged_copy.h"
#include "platform/worker_pool.h"

namespace item_jobs {

Post named_pool() {
  // The static belongs to this one lambda, so every Post made here shares the same pool.
  return [](std::function<void()> work) {
    // Made once, never destroyed: a job may still run at exit.
    static auto* pool = new platform::WorkerPool(kItemJobThreadName);
    return pool->post(std::move(work));
  };
}

ItemJobs::ItemJobs(std::shared_ptr<stash::StashManager> stash, std::shared_ptr<notices::Announcer> announcer,
                   std::shared_ptr<Operations> operations, Post post)
    : stash_(std::move(stash)),
      announcer_(std::move(announcer)),
      operations_(std::move(operations)),
      post_(std::move(post)) {}

bool ItemJobs::claim(const std::string& id) { return stash_->try_mark_converting(id); }

void ItemJobs::unclaim(const std::string& id) { stash_->unmark_converting(id); }

common::Result<stash::StashItem, std::string> ItemJobs::produce(const Job& job, const stash::StashItem& item,
                                                                const std::filesystem::path& root) {
  // Turns the augment module's error into the text the notices show.
  auto text_of = [](ItemResult r) -> common::Result<stash::StashItem, std::string> {
    if (!r) return common::err(r.error().to_string());
    return std::move(*r);
  };
  switch (job.kind) {
    case JobKind::Extract: return text_of(operations_->extract_zip(item));
    case JobKind::Compress: return text_of(operations_->compress_to_zip(item));
    case JobKind::StripMetadata: {
      if (!item.staged_path) return common::err(std::string(kNoStagedFile));
      // A copy with only the size changed; the file itself is rewritten in place and keeps its
      // path.
      stash::StashItem updated = item;
      updated.size_bytes = TRY(operations_->strip_image_metadata(*item.staged_path));
      return updated;
    }
    case JobKind::Convert: break;
  }
  // The staged copy is preferred to the item's original path; with neither, or without a
  // conversion, the job fails as unsupported.
  const auto source = item.staged_path ? item.staged_path : item.path;
  if (!source || !job.conversion) return common::err(augment::AugmentError::unsupported_item().to_string());
  return text_of(operations_->convert(item, *source, *job.conversion, root));
}

Settled ItemJobs::settle(const stash::StashItem& item, common::Result<stash::StashItem, std::string> produced) {
  // Comes before any return, so a failed job frees its item too.
  stash_->unmark_converting(item.id);
  if (!produced) return {Settled::Kind::Failed, {}, std::move(produced).error()};
  stash::StashItem replacement = std::move(*produced);
  // Metadata stripping gives back the item's own staged path, which makes this false and keeps
  // that file from being deleted below.
  const bool new_copy = replacement.staged_path && replacement.staged_path != item.staged_path;
  if (stash_->update_item(item.id, replacement)) return {Settled::Kind::Replaced, std::move(replacement), {}};
  // Nothing may keep pointing at a copy made for an item that has gone.
  if (new_copy) stash::delete_staged_path(*replacement.staged_path);
  return {Settled::Kind::Removed, {}, kRemovedMeanwhile};
}

common::Status<Refusal> ItemJobs::start(Job job, stash::StashItem item) {
  if (!claim(item.id)) return common::err(Refusal::Busy);
  announcer_->redraw_dock();
  // Copied now because the item is moved into the work, while the id is still needed to undo the
  // claim.
  const std::string id = item.id;
  // The captured pointer keeps the service alive until the job is done. Job and item are owned by
  // the work, as the caller's are gone by then.
  auto work = [self = shared_from_this(), job = std::move(job), item = std::move(item)] { (void)self->run(job, item); };
  // An empty post_ counts as a refusal. Once queued, the job may finish before this function
  // returns.
  const bool queued = post_ && post_(std::move(work));
  if (!queued) {
    unclaim(id);
    announcer_->redraw_dock();
    return common::err(Refusal::NoWorker);
  }
  return common::Unit{};
}

// The item must already be claimed, since settle removes the mark without asking who set it. Only
// conversions need a staging root; other jobs get an empty path.
Settled ItemJobs::run(const Job& job, const stash::StashItem& item) {
  const std::filesystem::path root =
      job.kind == JobKind::Convert ? augment::staging::get_staging_root() : std::filesystem::path();
  Settled settled = settle(item, produce(job, item, root));
  announce(job, item, settled);
  return settled;
}

void ItemJobs::announce(const Job& job, const stash::StashItem& item, const Settled& settled) {
  announcer_->stash_changed();
  announcer_->redraw_dock();
  // The old name and size come from the item as it was when the job began. Removed and Failed
  // share the failure notice, as both carry their text in error.
  if (settled.kind == Settled::Kind::Replaced) {
    announcer_->notice(success_notice(job, item.name, item.size_bytes, settled.item.name, settled.item.size_bytes));
  } else {
    announcer_->notice(failure_notice(job, item.name, settled.error));
  }
}

bool ItemJobs::post(std::function<void()> work) const { return post_ && post_(std::move(work)); }

}  // namespace item_jobs
