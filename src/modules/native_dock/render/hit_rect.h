#pragma once
// Rectangles the pointer is tested against, and which menu is open.

#include <cstddef>
#include <cstdint>

namespace native_dock::render {

// View coordinates: origin top-left, y downward.
struct HitRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return x <= px && px < x + w && y <= py && py < y + h; }
  friend bool operator==(const HitRect&, const HitRect&) = default;
};

struct OpenMenu {
  enum class Tag : uint32_t { Dock = 0, Item = 1, Closed = 2 };
  Tag tag = Tag::Closed;
  size_t tile = 0;  // the item's tile, for Item

  static OpenMenu dock() { return {Tag::Dock, 0}; }
  static OpenMenu item(size_t tile) { return {Tag::Item, tile}; }
  static OpenMenu closed() { return {}; }
  bool is_closed() const { return tag == Tag::Closed; }
  friend bool operator==(const OpenMenu&, const OpenMenu&) = default;
};

}  // namespace native_dock::render
