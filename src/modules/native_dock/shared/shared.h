#pragma once
// The record the dock handle shares with the dock's main-thread state.
// Fields guard themselves: the stash and the thumbnail cache their own
// locks, pending_adds is atomic, anchor and static_cache their mutexes
// (held only to copy or replace a value). No dock lock is held while a
// task is posted.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "modules/item_jobs/service.h"
#include "modules/native_dock/controller/controller.h"
#include "modules/native_dock/render/layout.h"
#include "modules/native_dock/thumbnails/thumbnail_cache.h"
#include "modules/notices/announcer.h"
#include "modules/preferences/preferences.h"
#include "modules/stash/manager.h"
#include "platform/dock_ports.h"

namespace native_dock {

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

}  // namespace native_dock
