#pragma once
// libvips, started once per process.

namespace stash::preview {

// Starts libvips on first call (a few worker threads, no operation cache,
// since images are loaded from buffers we free). False when it cannot start.
bool ensure_vips();

}  // namespace stash::preview
