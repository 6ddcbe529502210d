#pragma once
// The dock's pointer rules as one pure step: an event (a press, a release,
// a move, the pointer entering or leaving, the tooltip's timer, the
// auto-hide check) with the state it changes, the last frame's layout and
// a snapshot of the world answers the new state and the effects to carry
// out, in order, once the view-state lock is released. The view alone
// applies the state and runs the effects (view/).

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "modules/native_dock/render/hit_rect.h"
#include "modules/native_dock/time.h"
#include "modules/native_dock/view/view_state.h"
#include "modules/preferences/preferences.h"
#include "modules/stash/types.h"

namespace native_dock {

namespace model {

inline constexpr float kDragThreshold = 5.0f;
inline constexpr std::chrono::milliseconds kPeekGrace{600};

// The main-thread auto-hide bookkeeping: how far the pointer engaged since
// the show, the armed countdown and why the dock was shown.
struct AutoHideState {
  EngagementLevel engagement = EngagementLevel::Shown;
  std::optional<Instant> armed_at;
  std::optional<std::chrono::nanoseconds> delay;
  ShowReason show_reason = ShowReason::Manual;
};

// What the step changes: the pointer fields of the view state and the
// auto-hide bookkeeping.
struct Interaction {
  std::optional<size_t> hover;
  std::optional<size_t> menu_hover;
  std::optional<Press> press;
  render::OpenMenu menu;
  bool menu_expanded = false;
  bool search_hover = false;
  PointerPosition pointer;
  std::optional<Instant> tooltip_since;
  bool tooltip_shown = false;
  bool tooltip_scheduled = false;
  AutoHideState autohide;
};

// Where the last frame put things, and what of the animation the rules read.
struct Layout {
  const std::vector<render::HitRect>* tile_rects = nullptr;
  const std::vector<render::HitRect>* menu_rects = nullptr;
  render::HitRect menu_button_rect;
  render::HitRect bar_rect;
  std::optional<render::HitRect> search_rect;
  bool peeked = false;
  float tooltip_alpha = 0.0f;
};

// The world as the step sees it.
struct Snapshot {
  Instant now{};
  std::shared_ptr<const std::vector<stash::StashItem>> items;
  std::unordered_set<std::string> converting;
  std::shared_ptr<const preferences::Preferences> prefs;
  uint32_t pending_adds = 0;
  bool converting_any = false;
  // An item came within the last 2 s.
  bool recently_added = false;
  // The multi-select modifier of the preferences is held.
  bool multi_select_held = false;
  std::optional<Instant> busy_ended_at;
  std::optional<Instant> peek_exit_at;
  std::optional<Instant> last_redraw_at;
  // The pointer is within 60 pt of the panel (read for the auto-hide check).
  bool pointer_near = false;
};

struct ButtonDown {
  float x = 0, y = 0;
  bool right = false;
  int clicks = 1;
};
struct ButtonUp {};
struct Move {
  float x = 0, y = 0;
};
struct Enter {
  float x = 0, y = 0;
};
struct Exit {};
struct RevealTooltip {};
struct AutohideCheck {};
using Event = std::variant<ButtonDown, ButtonUp, Move, Enter, Exit, RevealTooltip, AutohideCheck>;

struct Effect {
  enum class Kind : uint8_t {
    Redraw,           // measure, place, redraw
    OpenFile,         // text: the path
    OpenSearch,       // "dock-open-search"
    Release,          // text: the item id
    ToggleSelection,  // text: the item id, then "stash-changed"
    ClearSelection,   // then "stash-changed"
    EmptyHint,        // the notice of the empty bar
    DockRow,          // index: the row
    ItemRow,          // text: the label, index: the tile, item: its clone
    StartDrag,        // index: the pressed tile
    ExpandPeek,       // x, y: the pointer in the view
    ScheduleReveal,   // delay
    ScheduleAutohide, // delay
    Hide,
  };
  Kind kind = Kind::Redraw;
  std::string text;
  size_t index = 0;
  float x = 0, y = 0;
  std::chrono::nanoseconds delay{0};
  std::optional<stash::StashItem> item;
};

struct Step {
  Interaction next;
  std::vector<Effect> effects;
};

Step step(const Event& event, Interaction state, const Layout& layout, const Snapshot& snapshot);

// Sets the hover and times its tooltip; true when the hover changed.
// `reveal` becomes true when a tooltip timer is to be started.
bool set_hover(Interaction& s, std::optional<size_t> next, Instant now, uint32_t delay_ms, float tooltip_alpha,
               bool& reveal);

}  // namespace model
}  // namespace native_dock
