// Which tile the pointer is on after a layout, and which a click acts on.

#include "modules/native_dock/input/hover.h"

#include <algorithm>

namespace native_dock {

namespace input {

std::optional<size_t> hover_after_layout(std::optional<size_t> hover, const std::vector<std::string>& old_ids,
                                         const std::vector<std::string>& new_ids, PointerPosition pointer,
                                         const std::vector<HitRect>& rects, bool off_tiles) {
  // The order of these tests matters: a tile under the pointer wins even when off_tiles is set,
  // and the old index is checked against old_ids before it is used to look up an id.
  if (!pointer.inside()) return hover;
  if (auto hit = first_containing(rects, pointer.x, pointer.y)) return hit;
  if (off_tiles || !hover || *hover >= old_ids.size()) return std::nullopt;
  // Only ids with a rectangle count as drawn: with 12 ids and 10 rectangles the first 10 are
  // searched, so an item without a tile loses the hover.
  size_t drawn = std::min(new_ids.size(), rects.size());
  auto at = std::find(new_ids.begin(), new_ids.begin() + static_cast<std::ptrdiff_t>(drawn), old_ids[*hover]);
  if (at == new_ids.begin() + static_cast<std::ptrdiff_t>(drawn)) return std::nullopt;
  return static_cast<size_t>(at - new_ids.begin());
}

std::optional<size_t> acted_tile(float x, float y, const std::vector<HitRect>& rects, std::optional<size_t> hover) {
  if (auto hit = first_containing(rects, x, y)) return hit;
  return hover;
}

}  // namespace input

}  // namespace native_dock
