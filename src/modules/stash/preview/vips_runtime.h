#pragma once
// libvips, started once per process (see augment::ensure_vips).

namespace stash::preview {

// False when libvips cannot start.
bool ensure_vips();

}  // namespace stash::preview
