#pragma once
// The dock handle any thread may hold, and the record it shares with the
// dock's main-thread state. Fields of Shared guard themselves: the stash
// and the thumbnail cache their own locks, pending_adds is atomic, anchor
// and static_cache their mutexes (held only to copy or replace a value).
// No dock lock is held while a task is posted.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "modules/item_jobs/service.h"
#include "modules/native_dock/render/layout.h"
#include "modules/native_dock/thumbnails/thumbnail_cache.h"
#include "modules/native_dock/view/view_state.h"
#include "modules/notices/announcer.h"
#include "modules/preferences/preferences.h"
#include "modules/stash/manager.h"
#include "platform/dock_ports.h"

namespace native_dock {

// The current preferences snapshot, read under its owner's lock.
using PreferencesSource = std::function<std::shared_ptr<const preferences::Preferences>()>;

struct Shared {
  std::shared_ptr<stash::StashManager> stash;
  PreferencesSource prefs;
  std::shared_ptr<std::atomic<uint32_t>> pending_adds;
  std::shared_ptr<thumbnails::ThumbnailCache> thumbnails;
  std::mutex anchor_mu;
  std::optional<platform::ScreenPoint> anchor;  // top-down screen coordinates
  render::StaticPixmapCache static_cache;
  // Notices and the list go out through the announcer; item jobs through
  // the service.
  std::shared_ptr<notices::Announcer> announcer;
  std::shared_ptr<item_jobs::ItemJobs> jobs;
  // The dock is up: set by a show, cleared by every hide (auto-hide, the
  // menu's Hide, the tray, a collapse to the pill) as it is asked for.
  std::atomic<bool> shown{false};

  std::shared_ptr<const preferences::Preferences> preferences() const;
  std::optional<platform::ScreenPoint> anchor_copy();
};

// A point with a coordinate below -500, or not finite, is no anchor.
std::optional<platform::ScreenPoint> anchor_from(double x, double y);
inline constexpr double kNoAnchor = -1000.0;

class DockController {
 public:
  DockController(platform::Ports ports, std::shared_ptr<Shared> shared)
      : ports_(std::move(ports)), shared_(std::move(shared)) {}

  // Stores the anchor, then posts the show. A manual show without an
  // anchor takes the pointer's place as its anchor.
  void show_with_reason(ShowReason reason, std::optional<uint64_t> auto_hide_after_ms, double x, double y);
  void notify_space_pressed();

  void post_hide() const;
  // Whether the dock is up or about to be (a show posted, no hide since).
  bool is_shown() const { return shared_->shown.load(); }
  void post_render() const;
  void post_refresh_theme() const;
  // Sends the system accent (red in the low byte) through `answer`.
  void post_accent_query(std::function<void(uint32_t)> answer) const;

  const platform::Ports& ports() const { return ports_; }
  const std::shared_ptr<Shared>& shared() const { return shared_; }

 private:
  platform::Ports ports_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace native_dock
