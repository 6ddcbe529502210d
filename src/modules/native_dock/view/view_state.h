#pragma once
// The dock view's state shared by its handlers, behind the view's mutex.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modules/native_dock/animation/animation_state.h"
#include "modules/native_dock/controller/show_reason.h"
#include "modules/native_dock/render/hit_rect.h"
#include "modules/native_dock/time.h"

namespace native_dock {

using render::HitRect;
using render::OpenMenu;

enum class EngagementLevel : uint8_t { Shown = 0, Entered = 1, Engaged = 2 };

struct Press {
  size_t tile = 0;
  float x = 0, y = 0;
};

struct PointerPosition {
  float x = -9999.0f, y = -9999.0f;
  // A value above -500 counts as inside the view.
  bool inside() const { return x > -500.0f; }
};

// The first rectangle, in order, that holds the point.
inline std::optional<size_t> first_containing(const std::vector<HitRect>& rects, float x, float y) {
  for (size_t i = 0; i < rects.size(); ++i) {
    if (rects[i].contains(x, y)) return i;
  }
  return std::nullopt;
}

struct ViewState {
  std::optional<size_t> hover;
  std::optional<size_t> menu_hover;
  std::optional<Press> press;
  OpenMenu menu;
  std::vector<HitRect> tile_rects;
  // The ids of the items those tiles showed.
  std::vector<std::string> tile_ids;
  std::vector<HitRect> menu_rects;
  std::vector<std::string> drag_ids;
  animation::AnimationState anim;
  std::optional<Instant> tooltip_since;
  HitRect menu_button_rect;
  HitRect bar_rect;
  std::optional<HitRect> search_rect;
  // Starts outside: a pointer nobody has seen magnifies nothing.
  PointerPosition pointer;
  uint32_t frame_counter = 0;
  // The widest canvas the panel's work area takes; none until measured.
  std::optional<float> max_canvas_width;
  bool search_hover = false;
  bool menu_expanded = false;
  bool tooltip_shown = false;
  bool tooltip_scheduled = false;
  bool anim_tick_pending = false;
  bool peeked = false;
  // Where the frame a reveal leaves is larger than the frame as it
  // animates, its size (else 0): the canvas is drawn at least this large.
  float canvas_width = 0.0f, canvas_height = 0.0f;
  // When the pending tick is due; the next one is due a period later.
  std::optional<Instant> tick_due;
  // The list revision the animation was last relisted at, and the tallest
  // tooltip preview of that list.
  std::optional<uint64_t> listed_revision;
  float tallest_preview = animation::kTopAreaLine;
  // The tick's buffers, reused from frame to frame.
  std::vector<std::string> drawn_ids;
  std::vector<float> targets;
  std::vector<std::pair<std::string, float>> drawn_sizes;
  std::optional<std::string> hovered_id;
};

}  // namespace native_dock
