/*
 * Starts work on one item and reports how it went. A duplicate is counted in pending_adds from
 * before it is queued until its worker has finished, and each path after the count goes up takes
 * it down once.
 */
#include "modules/native_dock/jobs/jobs.h"

#include "modules/item_jobs/texts.h"
#include "modules/native_dock/drop/drop_in.h"

namespace native_dock::jobs {

void duplicate_worker(notices::Announcer& announcer, const std::shared_ptr<platform::MainQueue>& main,
                      const std::shared_ptr<stash::StashManager>& stash,
                      const std::shared_ptr<std::atomic<uint32_t>>& pending_adds, const std::string& staged_path) {
  (void)stash->add_from_path(staged_path);
  announcer.stash_changed();
  // Lowered after the add, so the item isn't missing from both the stash and the count; the redraw
  // comes last to show the result.
  pending_adds->fetch_sub(1);
  drop::post_render(*main);
}

void start_item_job(item_jobs::ItemJobs& jobs, notices::Announcer& announcer, const item_jobs::Job& job,
                    const stash::StashItem& item) {
  auto started = jobs.start(job, item.clone());
  if (started) {
    announcer.stash_changed();
    return;
  }
  const char* why = started.error() == item_jobs::Refusal::Busy ? item_jobs::kBusy : item_jobs::kNoWorker;
  announcer.notice(item_jobs::failure_notice(job, item.name, why));
}

void start_duplicate(const std::shared_ptr<notices::Announcer>& announcer,
                     const std::shared_ptr<platform::MainQueue>& main,
                     const std::shared_ptr<stash::StashManager>& stash,
                     const std::shared_ptr<std::atomic<uint32_t>>& pending_adds, platform::Spawner* spawner,
                     const stash::StashItem& item) {
  if (!item.staged_path) return;
  // Raised before queuing, since a fast worker could otherwise subtract first and wrap the
  // unsigned count.
  pending_adds->fetch_add(1);
  bool started = spawner && spawner->pool([announcer, main, stash, pending_adds, path = *item.staged_path] {
    duplicate_worker(*announcer, main, stash, pending_adds, path);
  });
  // Without a spawner or a started job no worker will lower the count, so it is undone here.
  if (!started) pending_adds->fetch_sub(1);
}

}  // namespace native_dock::jobs
