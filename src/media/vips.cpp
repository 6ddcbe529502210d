#include "media/vips.h"

#include <malloc.h>

#include <mutex>

#include <vips/vips.h>

namespace media {

bool ensure_vips() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    // Pixel buffers and encoder tables are megabytes each, allocated on
    // whichever pool thread decodes. glibc raises its mapping threshold
    // whenever such a block is freed; fixed thresholds keep blocks up to
    // 32 MiB (a fitted photo, the lossless encoder's tables) in the heap
    // for the next picture instead of mapping and faulting them in afresh
    // for every call, and hand the heap's top back above that much free.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    // The smaller blocks (lines in flight, decoder state) fragment a heap
    // per thread that each keeps; one shared heap reuses them.
    mallopt(M_ARENA_MAX, 1);
    if (VIPS_INIT("pebblecove") != 0) return;
    vips_concurrency_set(1);
    // A cached result could outlive the buffer that a load read from.
    vips_cache_set_max(0);
    started = true;
  });
  return started;
}

}  // namespace media
