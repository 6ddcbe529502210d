#pragma once
// Which tile the pointer is on once a frame has laid the tiles out anew,
// and which tile a click or a Space press acts on. Pure.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "modules/native_dock/view/view_state.h"

namespace native_dock::input {

// The hover after a frame under a still pointer: the tile now under it;
// none over an open menu's row or the overflow tile (off_tiles); else the
// item hovered before (old_ids are the previous frame's tiles), wherever
// its tile went, and none when it has no tile any more. A pointer outside
// the view leaves the hover as it is.
std::optional<size_t> hover_after_layout(std::optional<size_t> hover, const std::vector<std::string>& old_ids,
                                         const std::vector<std::string>& new_ids, PointerPosition pointer,
                                         const std::vector<HitRect>& rects, bool off_tiles);

// The tile drawn under the point in the frame on screen, else the hover.
std::optional<size_t> acted_tile(float x, float y, const std::vector<HitRect>& rects, std::optional<size_t> hover);

}  // namespace native_dock::input
