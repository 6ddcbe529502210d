#include "modules/stash/preview/vips_runtime.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include <vips/vips.h>

namespace stash::preview {
namespace {

constexpr unsigned kMaxVipsThreads = 2;

}  // namespace

bool ensure_vips() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    if (VIPS_INIT("pebblecove") != 0) return;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    vips_concurrency_set(static_cast<int>(std::min(cores, kMaxVipsThreads)));
    // A cached result could outlive the buffer that a load read from.
    vips_cache_set_max(0);
    started = true;
  });
  return started;
}

}  // namespace stash::preview
