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
    // whenever such a block is freed, so the next ones come from that
    // thread's heap and stay there once freed: each thread would keep a
    // picture's worth. A fixed threshold maps every large block on its own
    // and gives it back to the system when it is freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // The blocks below it (lines in flight, decoder state) fragment a heap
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
