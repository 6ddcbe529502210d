#include "modules/native_dock/jobs/jobs.h"

#include "modules/item_jobs/service.h"
#include "modules/item_jobs/texts.h"
#include "modules/native_dock/drop/drop_in.h"
#include "modules/native_dock/view/dock_view.h"

namespace native_dock {

namespace jobs {

void duplicate_worker(notices::Announcer& announcer, const std::shared_ptr<platform::MainQueue>& main,
                      const std::shared_ptr<stash::StashManager>& stash,
                      const std::shared_ptr<std::atomic<uint32_t>>& pending_adds, const std::string& staged_path) {
  (void)stash->add_from_path(staged_path);
  announcer.stash_changed();
  pending_adds->fetch_sub(1);
  drop::post_render(*main);
}

}  // namespace jobs

// Starts the job and shows the item as busy; a refusal (another job on the
// item, or no worker for it) is the job's failure notice.
static void start_item_job(DockView& view, const item_jobs::Job& job, const stash::StashItem& item) {
  auto started = view.shared->jobs->start(job, item.clone());
  if (started) {
    view.emit_stash_changed();
    return;
  }
  const char* why = started.error() == item_jobs::Refusal::Busy ? item_jobs::kBusy : item_jobs::kNoWorker;
  view.notify(item_jobs::failure_notice(job, item.name, why));
}

void DockView::run_extract(const stash::StashItem& item) { start_item_job(*this, item_jobs::Job::extract(), item); }

void DockView::run_compress(const stash::StashItem& item) { start_item_job(*this, item_jobs::Job::compress(), item); }

void DockView::run_strip_metadata(const stash::StashItem& item) {
  start_item_job(*this, item_jobs::Job::strip_metadata(), item);
}

void DockView::run_convert_preset(const stash::StashItem& item, const augment::ConversionKind& kind) {
  start_item_job(*this, item_jobs::Job::convert(kind), item);
}

void DockView::run_duplicate(const stash::StashItem& item) {
  if (!item.staged_path) return;
  shared->pending_adds->fetch_add(1);
  bool started = ports.spawner && ports.spawner->pool([announcer = shared->announcer, main = ports.main,
                                                       stash = shared->stash, pending = shared->pending_adds,
                                                       path = *item.staged_path] {
    jobs::duplicate_worker(*announcer, main, stash, pending, path);
  });
  if (!started) shared->pending_adds->fetch_sub(1);
}

}  // namespace native_dock
