#include "modules/augment/vips_init.h"

#include <mutex>

#include <vips/vips.h>

namespace augment {

void ensure_vips() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("pebblecove") != 0) return;
    vips_concurrency_set(1);
    // Every picture is decoded from its own buffer once: nothing to reuse.
    vips_cache_set_max(0);
  });
}

}  // namespace augment
