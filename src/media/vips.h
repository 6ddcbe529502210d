#pragma once
// libvips is started once per process, the first time anything needs it.

namespace media {

// Initialises libvips (idempotent, thread-safe); false when it cannot start.
// Operations run one vips worker thread each: parallelism comes from the
// callers' pools, so vips threads and pool threads do not oversubscribe the
// machine. No operation cache: images are loaded from buffers we free.
bool ensure_vips();

}  // namespace media
