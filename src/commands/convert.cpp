#include "commands/convert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "commands/dock_notify.h"
#include "commands/log_target.h"
#include "common/log.h"
#include "common/uuid.h"
#include "framework/app.h"
#include "modules/augment/convert/classify.h"
#include "modules/augment/convert/image/estimate.h"
#include "modules/augment/staging/staging.h"
#include "modules/item_jobs/service.h"
#include "modules/item_jobs/texts.h"
#include "modules/notices/events.h"
#include "state/app_state.h"

namespace commands {

namespace {

using nlohmann::ordered_json;
using StatePtr = std::shared_ptr<state::AppState>;

// The process's one pool for conversion steps: a worker per logical
// processor; jobs running at once share it.
tbb::task_arena& conversion_pool() {
  static tbb::task_arena arena;
  return arena;
}

// How the request found an id: this job's to convert, already being
// worked on (another job's, or a repeat in this request), or not there.
enum class Claim { Owned, Busy, Absent };

struct Slot {
  std::string id;
  std::string name;  // at the request
  Claim claim = Claim::Absent;
};

struct Job {
  framework::App* app = nullptr;
  StatePtr state;
  std::string job_id;
  std::vector<Slot> slots;
  uint32_t total = 0;
  augment::ConversionKind options;
  std::filesystem::path root;

  std::atomic<uint32_t> completed{0};
  std::atomic<int64_t> delta{0};
  std::mutex failures_mu;
  std::vector<std::string> failures;

  void rerender() const { state->announce().redraw_dock(); }
  void progress(uint32_t done, std::string name, std::optional<std::string> message, int64_t delta_now) const {
    app->emit(notices::kConversionProgress, ConversionProgress{job_id, done, total, std::move(name), ConversionPhase::Progress,
                                                        std::move(message), delta_now}
                                         .serialize());
  }
  // A step that converted nothing: its failure, its count, its event.
  void fail(const std::string& current_name, const std::string& failure, std::string message) {
    {
      std::lock_guard lock(failures_mu);
      failures.push_back(failure);
    }
    const uint32_t done = completed.fetch_add(1) + 1;
    rerender();
    progress(done, current_name, std::move(message), delta.load());
  }
};

void run_step(Job& job, const Slot& slot) {
  if (slot.claim == Claim::Absent) return;
  if (slot.claim == Claim::Busy) {
    const std::string text = slot.name + ": " + item_jobs::kBusy;
    job.fail(slot.name, text, text);
    return;
  }
  item_jobs::ItemJobs& jobs = *job.state->jobs;
  const auto item = jobs.stash().get_item(slot.id);
  if (!item) {
    jobs.unclaim(slot.id);
    const std::string text = slot.id + ": no longer in the stash";
    job.fail("", text, text);
    return;
  }
  const std::string name = item->name;
  const auto cls = augment::convert::classify_item(*item);
  const bool fits = (cls == augment::convert::ItemConvertClass::Image && job.options.is_image()) ||
                    (cls == augment::convert::ItemConvertClass::Document && job.options.is_document());
  if (!fits) {
    jobs.unclaim(slot.id);
    job.fail(name, name + ": unsupported kind", "Skipped " + name + ": unsupported");
    return;
  }
  const item_jobs::Job convert = item_jobs::Job::convert(job.options);
  const item_jobs::Settled settled = jobs.settle(*item, jobs.produce(convert, *item, job.root));
  if (settled.kind != item_jobs::Settled::Kind::Replaced) {
    const std::string text = name + ": " + settled.error;
    job.fail(name, text, text);
    return;
  }
  const int64_t change = static_cast<int64_t>(settled.item.size_bytes) - static_cast<int64_t>(item->size_bytes);
  const int64_t delta_now = job.delta.fetch_add(change) + change;
  job.state->announce().stash_changed();
  const uint32_t done = job.completed.fetch_add(1) + 1;
  job.rerender();
  job.progress(done, name, std::nullopt, delta_now);
}

void record_summary(const Job& job, const JobSummary& summary) {
  state::NotificationEntry entry;
  entry.id = common::uuid_v4();
  entry.kind = summary.all_failed ? state::NotificationKind::Error : state::NotificationKind::Conversion;
  entry.title = summary.title;
  entry.message = summary.message;
  entry.at = static_cast<uint64_t>(unix_millis(std::chrono::system_clock::now()));
  job.state->push_notification(entry);
  job.app->emit(notices::kNotificationAdded, entry.serialize());
}

void run_batch_conversion(const std::shared_ptr<Job>& job) {
  job->root = augment::staging::get_staging_root();
  job->rerender();
  conversion_pool().execute([&] {
    // Isolated, so this job's thread waits only on its own steps.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(tbb::blocked_range<size_t>(0, job->slots.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) run_step(*job, job->slots[i]);
      });
    });
  });
  std::vector<std::string> failures;
  {
    std::lock_guard lock(job->failures_mu);
    failures = job->failures;
  }
  const int64_t delta = job->delta.load();
  const JobSummary summary = summarize(job->total, failures, delta);
  std::optional<std::string> joined;
  if (!failures.empty()) joined = fmt::format("{}", fmt::join(failures, "; "));
  job->app->emit(notices::kConversionProgress,
                 ConversionProgress{job->job_id, job->total, job->total, "",
                                    summary.all_failed ? ConversionPhase::Error : ConversionPhase::Done, joined, delta}
                     .serialize());
  record_summary(*job, summary);
  job->rerender();
}

}  // namespace

const char* to_string(ConversionPhase phase) {
  switch (phase) {
    case ConversionPhase::Started: return "started";
    case ConversionPhase::Progress: return "progress";
    case ConversionPhase::Done: return "done";
    case ConversionPhase::Error: return "error";
  }
  return "started";
}

ordered_json ConversionProgress::serialize() const {
  ordered_json j;
  j["jobId"] = job_id;
  j["completed"] = completed;
  j["total"] = total;
  j["currentName"] = current_name;
  j["phase"] = to_string(phase);
  j["message"] = message ? ordered_json(*message) : ordered_json(nullptr);
  j["deltaBytes"] = delta_bytes;
  return j;
}

std::string kb_text(int64_t delta_bytes) {
  const uint64_t magnitude =
      delta_bytes < 0 ? uint64_t{0} - static_cast<uint64_t>(delta_bytes) : static_cast<uint64_t>(delta_bytes);
  // printf rounds the exact binary value to nearest, ties to even.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(magnitude) / 1024.0);
  return buf;
}

JobSummary summarize(uint32_t total, const std::vector<std::string>& failures, int64_t delta_bytes) {
  JobSummary s;
  s.all_failed = !failures.empty() && failures.size() == total;
  if (total == 1) {
    s.title = s.all_failed ? "Conversion failed" : "Conversion complete";
  } else {
    s.title = s.all_failed ? fmt::format("{} conversions failed", total) : fmt::format("Converted {} items", total);
  }
  if (!s.all_failed && delta_bytes != 0) {
    s.message = fmt::format("{} KB {} overall", kb_text(delta_bytes), delta_bytes > 0 ? "larger" : "smaller");
  } else if (!failures.empty()) {
    s.message = fmt::format("{}", fmt::join(failures, "; "));
  }
  return s;
}

common::Result<std::string, std::string> convert_stash_items(framework::App& app, const StatePtr& state,
                                                             const std::vector<std::string>& ids,
                                                             const augment::ConversionKind& options) {
  if (ids.empty()) return common::err(std::string("No items to convert"));
  auto job = std::make_shared<Job>();
  job->app = &app;
  job->state = state;
  job->job_id = common::uuid_v4();
  job->total = static_cast<uint32_t>(ids.size());
  job->options = options;
  // Claimed here, before the answer, so a later job or archive command for
  // the same item is refused rather than racing this one.
  for (const std::string& id : ids) {
    Slot slot{id, "", Claim::Absent};
    if (auto item = state->stash->get_item(id)) {
      slot.name = item->name;
      slot.claim = state->jobs->claim(id) ? Claim::Owned : Claim::Busy;
    }
    job->slots.push_back(std::move(slot));
  }
  app.emit(notices::kConversionProgress,
           ConversionProgress{job->job_id, 0, job->total, "", ConversionPhase::Started, std::nullopt, 0}.serialize());
  if (!state->jobs->post([job] { run_batch_conversion(job); })) {
    common::log::error(kLogTarget, "convert_stash_items: {}", item_jobs::kNoWorker);
    for (const Slot& slot : job->slots) {
      if (slot.claim == Claim::Owned) state->jobs->unclaim(slot.id);
    }
    return common::err(fmt::format("conversion job: {}", item_jobs::kNoWorker));
  }
  return job->job_id;
}

common::Result<ordered_json, std::string> estimate_conversion(const state::AppState& state, const std::string& id,
                                                              const augment::ConversionKind& options) {
  const auto item = state.stash->get_item(id);
  if (!item) return common::err(std::string("Item not found"));
  const auto source = item->staged_path ? item->staged_path : item->path;
  if (!source) return common::err(std::string("Item has no source path"));
  const uint64_t before = item->size_bytes;
  uint64_t bytes = before;
  if (const auto* image = options.as_image()) {
    try {
      bytes = TRY(augment::image::estimate_image_bytes(*source, *image));
    } catch (const std::exception& e) {
      return common::err(fmt::format("estimate dispatch: {}", e.what()));
    }
  }
  ordered_json j;
  j["bytes"] = bytes;
  j["before"] = before;
  return j;
}

std::vector<dispatch::Row> convert_rows() {
  using dispatch::Runs;
  using framework::App;
  auto app = dispatch::app;
  auto state = dispatch::state<state::AppState>;
  auto options = [] {
    return dispatch::key_with("options",
                              [](const nlohmann::json& v) { return augment::ConversionKind::deserialize(v); });
  };
  return {
      dispatch::row(
          "convert_stash_items", Runs::MainThread,
          [](App* a, StatePtr s, std::vector<std::string> ids, augment::ConversionKind kind) {
            return convert_stash_items(*a, s, ids, kind);
          },
          app(), state(), dispatch::key<std::vector<std::string>>("ids"), options()),
      dispatch::row(
          "convert_stash_item", Runs::MainThread,
          [](App* a, StatePtr s, std::string id, augment::ConversionKind kind) {
            return convert_stash_items(*a, s, {id}, kind);
          },
          app(), state(), dispatch::key<std::string>("id"), options()),
      dispatch::row(
          "estimate_conversion", Runs::Async,
          [](StatePtr s, std::string id, augment::ConversionKind kind) { return estimate_conversion(*s, id, kind); },
          state(), dispatch::key<std::string>("id"), options()),
  };
}

}  // namespace commands
