/*
 * Answers from one stored value and its time, polling outside the lock when they are stale.
 */
#include "modules/activation/fullscreen.h"

namespace activation {

bool FullscreenCache::is_fullscreen_app_active(Instant now, const std::function<bool()>& poll) {
  {
    std::lock_guard lock(mu_);
    if (queried_at_ && std::chrono::duration_cast<std::chrono::milliseconds>(now - *queried_at_).count() <= 499) {
      return value_;
    }
  }
  // Without a poll function the answer is false, and it is stored like a real one.
  bool value = poll ? poll() : false;
  std::lock_guard lock(mu_);
  queried_at_ = now;
  value_ = value;
  return value;
}

FullscreenCache& FullscreenCache::shared() {
  static FullscreenCache cache;
  return cache;
}

}  // namespace activation
