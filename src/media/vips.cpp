#include "media/vips.h"

#include <mutex>

#include <vips/vips.h>

namespace media {

bool ensure_vips() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    if (VIPS_INIT("pebblecove") != 0) return;
    vips_concurrency_set(1);
    // A cached result could outlive the buffer that a load read from.
    vips_cache_set_max(0);
    started = true;
  });
  return started;
}

}  // namespace media
