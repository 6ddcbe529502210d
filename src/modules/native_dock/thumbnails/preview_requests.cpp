// The native and high-resolution requests of the cache and their workers.

#include <exception>
#include <mutex>

#include "common/log.h"
#include "modules/native_dock/thumbnails/previews.h"
#include "modules/native_dock/thumbnails/thumbnail_cache.h"
#include "modules/shell_preview/generate.h"

namespace native_dock::thumbnails {

namespace {

class SystemClock : public platform::Clock {
 public:
  platform::Instant now() const override { return std::chrono::steady_clock::now(); }
};

// A failure holds back another try while fewer than 60 whole seconds have passed: at 59 the
// request is refused, at 60 it may start a worker. A changed fingerprint lifts the block at once.
constexpr uint64_t kRetryAfterSeconds = 60;

}  // namespace

// Holds references into the cache, so a Maps is no snapshot and holds no lock: reading or changing
// its containers needs mu_.
struct ThumbnailCache::Maps {
  std::unordered_map<std::string, std::unique_ptr<CachedHighres>>& done;
  std::unordered_set<std::string>& pending;
  std::unordered_map<std::string, FailedPreview>& failed;
};

// Moved into the worker's thread; destroying it gives the slot back.
struct ThumbnailCache::Job {
  std::string item_id;
  std::string staged_path;
  std::string fingerprint;
  // A strong reference, so the cache outlives the worker even if its other owners let go while the
  // worker is busy.
  std::shared_ptr<ThumbnailCache> cache;
  PreviewWorkerSlot slot;
};

ThumbnailCache::ThumbnailCache(PreviewPorts ports) : ports_(std::move(ports)) {
  // Filling the gaps here lets the later calls use clock, generate and decode without a check. The
  // spawner has no default, so request tests it.
  if (!ports_.clock) ports_.clock = std::make_shared<SystemClock>();
  if (!ports_.generate) ports_.generate = shell_preview::generate;
  if (!ports_.decode) ports_.decode = decode_highres;
}

ThumbnailCache::Maps ThumbnailCache::maps(PreviewKind kind) {
  if (kind == PreviewKind::Native) return {native_, native_pending_, native_failed_};
  return {highres_, highres_pending_, highres_failed_};
}

SharedPixmap ThumbnailCache::get_native(const std::string& item_id, const std::optional<std::string>& staged_path) {
  return request(PreviewKind::Native, item_id, staged_path);
}

SharedPixmap ThumbnailCache::get_highres(const std::string& item_id, const std::optional<std::string>& staged_path) {
  return request(PreviewKind::Highres, item_id, staged_path);
}

// Looks in the cache first, then at the failure memory, then marks the item as pending, reserves a
// slot and starts a worker. The pending mark keeps one item from getting two workers of the same
// kind. The caller gets a picture from a cache hit alone; a null answer covers a failure, a worker
// in flight and a full house.
SharedPixmap ThumbnailCache::request(PreviewKind kind, const std::string& item_id,
                                     const std::optional<std::string>& staged_path) {
  if (!staged_path) return nullptr;
  Maps m = maps(kind);
  // A native preview in flight is known before the file is looked at.
  if (kind == PreviewKind::Native) {
    std::shared_lock lock(mu_);
    if (m.pending.contains(item_id)) return nullptr;
  }
  // Reads the file's metadata with no lock held. An unreadable file leaves no failure entry, so
  // the next call looks again.
  auto fingerprint = highres_fingerprint(*staged_path);
  if (!fingerprint) return nullptr;
  const Instant now = ports_.clock->now();
  // This lambda and the next read the maps, so the caller must hold mu_. Shared is enough for
  // both, since last_used is atomic.
  auto failed_recently = [&] {
    auto it = m.failed.find(item_id);
    return it != m.failed.end() && it->second.fingerprint == *fingerprint &&
           whole_seconds(it->second.failed_at, now) < kRetryAfterSeconds;
  };
  // The picture made from this very file, if there is one.
  auto cached = [&]() -> SharedPixmap {
    auto it = m.done.find(item_id);
    if (it == m.done.end() || it->second->fingerprint != *fingerprint) return nullptr;
    it->second->last_used.store(next_tick());
    return it->second->pixmap;
  };
  {
    std::shared_lock lock(mu_);
    if (auto pixmap = cached()) return pixmap;
    if (failed_recently()) return nullptr;
  }
  {
    // A shared lock cannot be upgraded, so the state may have changed between the two locks and
    // both tests are repeated before anything is written.
    std::unique_lock lock(mu_);
    // A worker may have finished since the look above.
    if (auto pixmap = cached()) return pixmap;
    if (failed_recently()) return nullptr;
    m.failed.erase(item_id);
    // Insertion fails when another caller has already marked the item. For a high-resolution
    // request this is the one test for a worker in flight.
    if (!m.pending.insert(item_id).second) return nullptr;
  }
  // From here on, a path that starts no worker has to take the mark back; otherwise the item would
  // stay in flight and no later request could get past the insertion.
  auto unmark = [&] {
    std::unique_lock lock(mu_);
    m.pending.erase(item_id);
  };
  auto slot = PreviewWorkerSlot::reserve();
  if (!slot) {
    unmark();  // not queued: a later paint asks again
    return nullptr;
  }
  // Yields null when no shared_ptr owns the cache, since a worker could not keep such a cache
  // alive.
  auto self = weak_from_this().lock();
  if (!self || !ports_.spawner) {
    slot.reset();
    unmark();
    return nullptr;
  }
  // The shared_ptr makes the closure copyable although the slot inside can only be moved.
  auto job = std::make_shared<Job>(Job{item_id, *staged_path, *fingerprint, std::move(self), std::move(*slot)});
  // The move has cleared held_ in this slot, so resetting it leaves the worker count alone; the
  // job's slot now carries the reservation.
  slot.reset();
  const bool native = kind == PreviewKind::Native;
  bool started = ports_.spawner->spawn(native ? kNativeThreadName : kHighresThreadName, [job, native] {
    if (native) {
      job->cache->run_native(*job);
    } else {
      job->cache->run_highres(*job);
    }
  });
  if (!started) {
    job.reset();
    unmark();
  }
  return nullptr;
}

void ThumbnailCache::run_native(Job& job) {
  namespace log = common::log;
  log::debug(kLogTarget, "native_preview worker: started id={} staged={}", job.item_id, job.staged_path);
  std::optional<shell_preview::NativePreview> preview;
  try {
    // An exception must not escape here: finish would be skipped and the item would stay pending.
    preview = ports_.generate(job.staged_path, kPreviewSide);
  } catch (...) {
    log::warn(kLogTarget, "native_preview worker: shell_preview::generate panicked for id={} staged={}; treating as no-preview",
              job.item_id, job.staged_path);
    preview.reset();
  }
  SharedPixmap pixmap;
  if (preview) {
    pixmap = native_to_pixmap(*preview);
    if (!pixmap) {
      log::warn(kLogTarget, "native_preview worker: native_to_pixmap failed for id={} (rgba.len={} expected={})",
                job.item_id, preview->rgba.size(), uint64_t{preview->width} * preview->height * 4);
    }
  }
  // The result is stored before the redraw, so a paint set off by it can find the picture.
  finish(PreviewKind::Native, job.item_id, job.fingerprint, pixmap);
  // The slot is free before the redraw, which may ask for a preview that
  // found none free.
  { PreviewWorkerSlot freed(std::move(job.slot)); }
  if (pixmap) {
    log::info(kLogTarget, "native_preview worker: cached id={} {}x{}", job.item_id, pixmap->width(), pixmap->height());
  } else {
    log::warn(kLogTarget, "native_preview worker: marked unavailable id={} (preview generation returned None)",
              job.item_id);
  }
  // Asks for a redraw after a failure too, unlike run_highres.
  trigger_redraw();
}

void ThumbnailCache::run_highres(Job& job) {
  SharedPixmap pixmap;
  try {
    pixmap = ports_.decode(job.staged_path);
  } catch (...) {
    pixmap = nullptr;  // an abnormal end of the decoder counts as a failed decode
  }
  finish(PreviewKind::Highres, job.item_id, job.fingerprint, pixmap);
  { PreviewWorkerSlot freed(std::move(job.slot)); }
  if (pixmap) {
    trigger_redraw();
  } else {
    common::log::debug(kLogTarget, "highres_decode worker: failed for id={} (decode returned None); marking unavailable",
                       job.item_id);
  }
}

// The outcome and the end of the in-flight mark, in one critical section.
void ThumbnailCache::finish(PreviewKind kind, const std::string& item_id, const std::string& fingerprint,
                            SharedPixmap pixmap) {
  // Tick and time are read before the lock is taken, which keeps the exclusive section short.
  const uint64_t tick = next_tick();
  const Instant now = ports_.clock->now();
  Maps m = maps(kind);
  std::unique_lock lock(mu_);
  m.pending.erase(item_id);
  if (!pixmap) {
    // An older picture in done stays, but request passes it over because its fingerprint differs
    // from the file's.
    m.failed[item_id] = FailedPreview{fingerprint, now};
    return;
  }
  auto entry = std::make_unique<CachedHighres>();
  entry->fingerprint = fingerprint;
  entry->pixmap = std::move(pixmap);
  entry->last_used.store(tick);
  m.done[item_id] = std::move(entry);
  m.failed.erase(item_id);
  // At 25 entries the 7 least recently used go and 18 remain.
  trim(m.done, kPreviewTrigger, kPreviewKeep);
}

PreviewState ThumbnailCache::preview_state(PreviewKind kind, const std::string& item_id) const {
  Maps m = const_cast<ThumbnailCache*>(this)->maps(kind);
  std::shared_lock lock(mu_);
  // The order matters when an id is in several containers: while a changed file is being redone,
  // its old picture is still in done, yet the answer is InFlight.
  if (m.pending.contains(item_id)) return PreviewState::InFlight;
  if (m.done.contains(item_id)) return PreviewState::Cached;
  if (m.failed.contains(item_id)) return PreviewState::Failed;
  return PreviewState::Absent;
}

size_t ThumbnailCache::preview_count(PreviewKind kind) const {
  Maps m = const_cast<ThumbnailCache*>(this)->maps(kind);
  std::shared_lock lock(mu_);
  return m.done.size();
}

}  // namespace native_dock::thumbnails
