#pragma once
// Whether a full-screen program is in front, asked up to every 16 ms during
// a drag: the answer is kept for 500 ms (499 ms after a query the stored
// answer, 500 ms after a new query). The lock is never held while asking.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace activation {

class FullscreenCache {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  bool is_fullscreen_app_active(Instant now, const std::function<bool()>& poll);

  // The one the process uses.
  static FullscreenCache& shared();

 private:
  std::mutex mu_;
  std::optional<Instant> queried_at_;
  bool value_ = false;
};

}  // namespace activation
