#include "modules/stash/preview/vips_runtime.h"

#include "modules/augment/vips_init.h"

namespace stash::preview {

// One libvips start-up for the whole process, shared with the converters.
bool ensure_vips() { return augment::ensure_vips(); }

}  // namespace stash::preview
