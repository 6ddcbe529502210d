#include "commands/convert.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "commands/dock_notify.h"
#include "commands/log_target.h"
#include "commands/stash.h"
#include "common/file.h"
#include "common/log.h"
#include "common/uuid.h"
#include "framework/app.h"
#include "media/picture.h"
#include "media/vips.h"
#include "modules/augment/convert/classify.h"
#include "modules/augment/convert/document/convert.h"
#include "modules/augment/convert/image/convert.h"
#include "modules/augment/staging/staging.h"
#include "modules/native_dock/controller/controller.h"
#include "modules/stash/staged_copy.h"
#include "state/app_state.h"

namespace commands {

namespace {

using nlohmann::ordered_json;
using StatePtr = std::shared_ptr<state::AppState>;
using DockPtr = std::shared_ptr<native_dock::DockController>;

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
  DockPtr dock;
  std::string job_id;
  std::vector<Slot> slots;
  uint32_t total = 0;
  augment::ConversionKind options;
  std::filesystem::path root;

  std::atomic<uint32_t> completed{0};
  std::atomic<int64_t> delta{0};
  std::mutex failures_mu;
  std::vector<std::string> failures;

  void rerender() const {
    if (dock) dock->post_render();
  }
  void progress(uint32_t done, std::string name, std::optional<std::string> message, int64_t delta_now) const {
    app->emit("conversion-progress", ConversionProgress{job_id, done, total, std::move(name), ConversionPhase::Progress,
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

// The source a conversion reads: the staged copy, else the source path.
std::optional<std::string> source_of(const stash::StashItem& item) {
  if (item.staged_path) return item.staged_path;
  return item.path;
}

common::Result<stash::StashItem, augment::AugmentError> convert_item(const stash::StashItem& item,
                                                                     const augment::ConversionKind& kind,
                                                                     const std::filesystem::path& root) {
  const auto source = source_of(item);
  if (!source) return common::err(augment::AugmentError::unsupported_item());
  if (const auto* image = kind.as_image()) {
    return augment::image::convert(item, *source, image->format, image->quality, image->max_dimension, root);
  }
  return augment::document::convert(item, *source, kind.as_document()->format, root);
}

void run_step(Job& job, const Slot& slot) {
  if (slot.claim == Claim::Absent) return;
  if (slot.claim == Claim::Busy) {
    const std::string text = slot.name + ": already being worked on";
    job.fail(slot.name, text, text);
    return;
  }
  stash::StashManager& stash = *job.state->stash;
  const auto item = stash.get_item(slot.id);
  if (!item) {
    stash.unmark_converting(slot.id);
    const std::string text = slot.id + ": no longer in the stash";
    job.fail("", text, text);
    return;
  }
  const std::string name = item->name;
  const uint64_t old_size = item->size_bytes;
  const auto cls = augment::convert::classify_item(*item);
  const bool fits = (cls == augment::convert::ItemConvertClass::Image && job.options.is_image()) ||
                    (cls == augment::convert::ItemConvertClass::Document && job.options.is_document());
  if (!fits) {
    stash.unmark_converting(slot.id);
    job.fail(name, name + ": unsupported kind", "Skipped " + name + ": unsupported");
    return;
  }
  auto out = convert_item(*item, job.options, job.root);
  if (!out) {
    stash.unmark_converting(slot.id);
    const std::string text = name + ": " + out.error().to_string();
    job.fail(name, text, text);
    return;
  }
  const std::optional<std::string> produced = out->staged_path;
  const int64_t change = static_cast<int64_t>(out->size_bytes) - static_cast<int64_t>(old_size);
  if (!stash.update_item(slot.id, std::move(*out))) {
    // Removed while it converted: nothing may keep pointing at the new copy.
    if (produced) stash::delete_staged_path(*produced);
    stash.unmark_converting(slot.id);
    const std::string text = name + ": removed from the stash meanwhile";
    job.fail(name, text, text);
    return;
  }
  const int64_t delta_now = job.delta.fetch_add(change) + change;
  stash.unmark_converting(slot.id);
  job.app->emit("stash-changed", stash_list_json(stash.items()));
  const uint32_t done = job.completed.fetch_add(1) + 1;
  job.rerender();
  job.progress(done, name, std::nullopt, delta_now);
}

// (w, h) scaled by s, halves away from zero, within 1..2^32-1.
uint32_t scaled_side(uint32_t side, double s) {
  const double v = std::round(static_cast<double>(side) * s);
  if (!(v >= 1)) return 1;
  if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// A fast averaging shrink of a picture decoded for about w x h, cut to it.
vips::VImage fast_shrink(const media::Shrunk& in, uint32_t w, uint32_t h) {
  vips::VImage img = media::to_srgb8(in.image);
  const double from_w = in.width > 0 ? in.width : img.width();
  const double from_h = in.height > 0 ? in.height : img.height();
  img = img.resize(w / from_w, vips::VImage::option()->set("vscale", h / from_h)->set("kernel", VIPS_KERNEL_LINEAR));
  const int cw = std::min<int>(img.width(), static_cast<int>(w));
  const int ch = std::min<int>(img.height(), static_cast<int>(h));
  if (cw != img.width() || ch != img.height()) img = img.extract_area(0, 0, cw, ch);
  return img;
}

void record_summary(const Job& job, const JobSummary& summary) {
  state::NotificationEntry entry;
  entry.id = common::uuid_v4();
  entry.kind = summary.all_failed ? state::NotificationKind::Error : state::NotificationKind::Conversion;
  entry.title = summary.title;
  entry.message = summary.message;
  entry.at = static_cast<uint64_t>(unix_millis(std::chrono::system_clock::now()));
  job.state->push_notification(entry);
  job.app->emit("notification-added", entry.serialize());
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
  job->app->emit("conversion-progress",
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
  job->dock = state->dock.load();
  job->job_id = common::uuid_v4();
  job->total = static_cast<uint32_t>(ids.size());
  job->options = options;
  // Claimed here, before the answer, so a later job or archive command for
  // the same item is refused rather than racing this one.
  for (const std::string& id : ids) {
    Slot slot{id, "", Claim::Absent};
    if (auto item = state->stash->get_item(id)) {
      slot.name = item->name;
      slot.claim = state->stash->try_mark_converting(id) ? Claim::Owned : Claim::Busy;
    }
    job->slots.push_back(std::move(slot));
  }
  app.emit("conversion-progress",
           ConversionProgress{job->job_id, 0, job->total, "", ConversionPhase::Started, std::nullopt, 0}.serialize());
  try {
    std::thread([job] { run_batch_conversion(job); }).detach();
  } catch (const std::exception& e) {
    common::log::error(kLogTarget, "convert_stash_items: job thread failed to start: {}", e.what());
    for (const Slot& slot : job->slots) {
      if (slot.claim == Claim::Owned) state->stash->unmark_converting(slot.id);
    }
    return common::err(fmt::format("conversion job: {}", e.what()));
  }
  return job->job_id;
}

common::Result<ordered_json, std::string> estimate_conversion(const state::AppState& state, const std::string& id,
                                                              const augment::ConversionKind& options) {
  const auto item = state.stash->get_item(id);
  if (!item) return common::err(std::string("Item not found"));
  const auto source = source_of(*item);
  if (!source) return common::err(std::string("Item has no source path"));
  const uint64_t before = item->size_bytes;
  uint64_t bytes = before;
  if (const auto* image = options.as_image()) {
    try {
      bytes = TRY(estimate_image_bytes(*source, *image));
    } catch (const std::exception& e) {
      return common::err(fmt::format("estimate dispatch: {}", e.what()));
    }
  }
  ordered_json j;
  j["bytes"] = bytes;
  j["before"] = before;
  return j;
}

common::Result<uint64_t, std::string> estimate_image_bytes(const std::string& source,
                                                           const augment::ImageTarget& target) {
  media::ensure_vips();
  const std::filesystem::path path(source);
  auto fd = common::open_file(path, O_RDONLY | O_NOCTTY);
  if (!fd) return common::err(std::move(fd).error().message);
  auto head = media::read_picture_head(fd->get());
  if (!head) return common::err(std::move(head).error());
  const std::string ext = path.has_extension() ? augment::convert::name_extension(path.extension().string()) : "";
  const auto format = media::format_for_extension(ext);
  if (!format) {
    return common::err(ext.empty() ? std::string("the image format could not be determined")
                                   : fmt::format("the image format \"{}\" is not supported", ext));
  }
  // Only a file whose first bytes show such a picture is read on.
  TRY(media::check_picture_head(*format, *head));
  auto file = common::read_file_mapped(path);
  if (!file) return common::err(std::move(file).error().message);
  const std::string_view bytes = file->view();
  auto header = media::open_picture(*format, bytes, media::Damage::Refuse);
  if (!header) return common::err(std::move(header).error());
  const EstimateSizes sizes =
      estimate_sizes(static_cast<uint32_t>(header->width()), static_cast<uint32_t>(header->height()),
                     target.max_dimension);

  vips::VImage picture;
  try {
    if (sizes.shrink) {
      // The strongest shrink-on-load that still covers the picture: the
      // estimate needs no filter headroom.
      int shrink = 1;
      if (*format == media::PictureFormat::Jpeg || *format == media::PictureFormat::Webp) {
        while (shrink < 8 && header->width() / (shrink * 2) >= static_cast<int>(sizes.pw) &&
               header->height() / (shrink * 2) >= static_cast<int>(sizes.ph))
          shrink *= 2;
      }
      media::Shrunk shrunk{*header, 0, 0};
      if (shrink > 1) {
        auto opened = media::open_picture(*format, bytes, media::Damage::Refuse, shrink);
        if (!opened) return common::err(std::move(opened).error());
        shrunk.image = std::move(*opened);
        shrunk.width = static_cast<double>(header->width()) / shrink;
        shrunk.height = static_cast<double>(header->height()) / shrink;
      }
      picture = fast_shrink(shrunk, sizes.pw, sizes.ph).copy_memory();
    } else {
      picture = header->copy_memory();
    }
  } catch (const vips::VError& e) {
    return common::err(media::vips_error_text(e, "the image could not be decoded"));
  }
  const auto encoded = augment::image::encode_to_buffer(picture, target.format, target.quality);
  if (!encoded) return common::err(encoded.error().to_string());
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(picture.width())} * static_cast<uint32_t>(picture.height());
  return scaled_estimate(encoded->size(), pixels, uint64_t{sizes.tw} * sizes.th);
}

EstimateSizes estimate_sizes(uint32_t w, uint32_t h, std::optional<uint32_t> max_dimension) {
  EstimateSizes s;
  s.tw = w;
  s.th = h;
  const uint32_t longest = std::max(w, h);
  if (max_dimension && *max_dimension != 0 && longest > *max_dimension) {
    const double f = static_cast<double>(*max_dimension) / longest;
    s.tw = scaled_side(w, f);
    s.th = scaled_side(h, f);
  }
  s.pw = s.tw;
  s.ph = s.th;
  const uint32_t target_longest = std::max(s.tw, s.th);
  if (target_longest > 384) {
    const double f = 384.0 / target_longest;
    s.pw = scaled_side(s.tw, f);
    s.ph = scaled_side(s.th, f);
    s.shrink = true;
  } else if (target_longest < longest) {
    s.shrink = true;
  }
  return s;
}

uint64_t scaled_estimate(uint64_t encoded, uint64_t picture_pixels, uint64_t target_pixels) {
  if (picture_pixels == 0 || target_pixels < picture_pixels) return encoded;
  const unsigned __int128 q =
      static_cast<unsigned __int128>(encoded) * target_pixels / picture_pixels;
  return q > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(q);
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
