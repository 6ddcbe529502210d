#pragma once
// libvips is started once per process, the first time anything needs it.

namespace augment {

// Initialises libvips (idempotent, thread-safe). Operations run one vips
// worker thread each: parallelism comes from the callers' pool, so vips
// threads and pool threads do not oversubscribe the machine.
void ensure_vips();

}  // namespace augment
