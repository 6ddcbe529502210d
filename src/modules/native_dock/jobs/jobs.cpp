#include "modules/native_dock/jobs/jobs.h"

#include <fmt/format.h>

#include "modules/augment/convert/classify.h"
#include "modules/augment/staging/staging.h"
#include "modules/native_dock/drop/drop_in.h"
#include "modules/native_dock/view/dock_view.h"
#include "modules/stash/staged_copy.h"

namespace native_dock {

namespace jobs {

using platform::DockNotice;

std::string change_text(uint64_t old_size, uint64_t new_size) {
  if (old_size == 0) return "done";
  int64_t pct = (static_cast<int64_t>(new_size) - static_cast<int64_t>(old_size)) * 100 / static_cast<int64_t>(old_size);
  return fmt::format("{}{}%", pct < 0 ? "-" : "+", pct < 0 ? -pct : pct);
}

platform::DockNotice failure_notice(JobKind kind, const std::string& name, const std::string& error) {
  switch (kind) {
    case JobKind::Extract: return DockNotice::warn(fmt::format("Couldn't extract \"{}\"", name), error);
    case JobKind::Compress: return DockNotice::warn(fmt::format("Couldn't zip \"{}\"", name), error);
    case JobKind::StripMetadata: break;
  }
  return DockNotice::warn(fmt::format("Couldn't clean \"{}\"", name), error);
}

platform::DockNotice conversion_failure(const std::string& name, const std::string& error) {
  return DockNotice::warn("Conversion failed", fmt::format("{}: {}", name, error));
}

namespace {

// The output of a job whose item left the stash meanwhile: deleted, and
// false so the job reports the failure.
bool replace_or_discard(stash::StashManager& stash, const std::string& id, const stash::StashItem& replacement) {
  if (stash.update_item(id, replacement)) return true;
  stash::delete_staged_copy(replacement);
  return false;
}

}  // namespace

void extract_or_compress_worker(const JobInput& job, JobKind kind) {
  const std::string& old_name = job.item.name;
  ItemResult result =
      kind == JobKind::Extract ? job.augment->extract_zip(job.item) : job.augment->compress_to_zip(job.item);
  job.stash->unmark_converting(job.item.id);
  if (!result) {
    emit_stash_changed(*job.host, *job.stash);
    job.host->notify(failure_notice(kind, old_name, result.error().to_string()));
    return;
  }
  std::string new_name = result.value().name;
  bool kept = replace_or_discard(*job.stash, job.item.id, result.value());
  emit_stash_changed(*job.host, *job.stash);
  if (!kept) {
    job.host->notify(failure_notice(kind, old_name, kItemRemoved));
  } else if (kind == JobKind::Extract) {
    job.host->notify(DockNotice::info(fmt::format("Extracted \"{}\"", old_name), fmt::format("Unpacked into {}.", new_name)));
  } else {
    job.host->notify(DockNotice::info(fmt::format("Zipped \"{}\"", old_name), fmt::format("Saved as {}.", new_name)));
  }
}

void metadata_worker(const JobInput& job) {
  common::Result<uint64_t, std::string> result = common::err(std::string("no staged file"));
  if (job.item.staged_path) result = job.augment->strip_image_metadata(*job.item.staged_path);
  job.stash->unmark_converting(job.item.id);
  if (!result) {
    emit_stash_changed(*job.host, *job.stash);
    job.host->notify(failure_notice(JobKind::StripMetadata, job.item.name, result.error()));
    return;
  }
  stash::StashItem updated = job.item;
  updated.size_bytes = result.value();
  job.stash->update_item(job.item.id, std::move(updated));
  emit_stash_changed(*job.host, *job.stash);
  job.host->notify(DockNotice::info(fmt::format("Cleaned \"{}\"", job.item.name), "Removed embedded metadata."));
}

void run_single_conversion(const JobInput& job, const augment::ConversionKind& kind) {
  const uint64_t old_size = job.item.size_bytes;
  std::filesystem::path root = augment::staging::get_staging_root();
  auto source = job.item.staged_path ? job.item.staged_path : job.item.path;
  ItemResult result = common::err(augment::AugmentError::unsupported_item());
  if (source) {
    if (const auto* image = kind.as_image()) {
      result = job.augment->convert_image(job.item, *source, image->format, image->quality, image->max_dimension, root);
    } else if (const auto* doc = kind.as_document()) {
      result = job.augment->convert_document(job.item, *source, doc->format, root);
    }
  }
  job.stash->unmark_converting(job.item.id);
  if (!result) {
    emit_stash_changed(*job.host, *job.stash);
    job.host->notify(conversion_failure(job.item.name, result.error().to_string()));
    return;
  }
  std::string new_name = result.value().name;
  uint64_t new_size = result.value().size_bytes;
  bool kept = replace_or_discard(*job.stash, job.item.id, result.value());
  emit_stash_changed(*job.host, *job.stash);
  if (!kept) {
    job.host->notify(conversion_failure(job.item.name, kItemRemoved));
    return;
  }
  job.host->notify(DockNotice::info(fmt::format("Converted to {}", augment::convert::short_label(kind)),
                                    fmt::format("{} ({})", new_name, change_text(old_size, new_size))));
}

void duplicate_worker(const std::shared_ptr<platform::Host>& host, const std::shared_ptr<platform::MainQueue>& main,
                      const std::shared_ptr<stash::StashManager>& stash,
                      const std::shared_ptr<std::atomic<uint32_t>>& pending_adds, const std::string& staged_path) {
  (void)stash->add_from_path(staged_path);
  emit_stash_changed(*host, *stash);
  pending_adds->fetch_sub(1);
  drop::post_render(*main);
}

void start_item_job(const JobInput& input, const platform::DockNotice& busy, platform::Spawner* spawner,
                    std::function<void(JobInput)> worker) {
  const std::string id = input.item.id;
  if (!input.stash->try_mark_converting(id)) {
    input.host->notify(busy);
    return;
  }
  emit_stash_changed(*input.host, *input.stash);
  if (!spawner || !spawner->spawn(kJobThreadName, [worker = std::move(worker), input] { worker(input); })) {
    input.stash->unmark_converting(id);
    emit_stash_changed(*input.host, *input.stash);
  }
}

void start_duplicate(const std::shared_ptr<platform::Host>& host, const std::shared_ptr<platform::MainQueue>& main,
                     const std::shared_ptr<stash::StashManager>& stash,
                     const std::shared_ptr<std::atomic<uint32_t>>& pending_adds, platform::Spawner* spawner,
                     const stash::StashItem& item) {
  if (!item.staged_path) return;
  pending_adds->fetch_add(1);
  bool started = spawner && spawner->pool([host, main, stash, pending_adds, path = *item.staged_path] {
    duplicate_worker(host, main, stash, pending_adds, path);
  });
  if (!started) pending_adds->fetch_sub(1);
}

}  // namespace jobs

}  // namespace native_dock
