#pragma once
// The dock panel's one view: its instance record and the per-frame work
// (animation step, drawing, resync). Main thread only; every ViewState
// access takes state_mu, and no other lock is held while it is taken but
// the ones its callees take after it.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "modules/native_dock/controller/controller.h"
#include "modules/native_dock/render/frame.h"
#include "modules/native_dock/render/text.h"
#include "modules/native_dock/theme/palette.h"
#include "modules/native_dock/view/view_state.h"

namespace native_dock {

inline constexpr std::chrono::milliseconds kAnimTickDelay{33};

// Whether the chosen quick-look key is held; "none" never is.
bool quicklook_held(preferences::QuickLookModifier chosen, const platform::Modifiers& held);

// The record one frame is measured or painted from; it keeps its
// snapshots alive while it is used. The caller holds the view-state lock.
render::FrameInput frame_input(Shared& shared, const render::Font* font, const theme::DockPalette& palette,
                               ViewState& state, const platform::Modifiers& modifiers, Instant now, bool skip_reveal);

namespace panel {
// The canvas the next frame needs, in points (caller holds the view lock).
std::pair<double, double> render_canvas_size(Shared& shared, const render::Font* font,
                                             const theme::DockPalette& palette, ViewState& state,
                                             const platform::Modifiers& modifiers, Instant now);
}  // namespace panel

class DockView {
 public:
  DockView(std::shared_ptr<Shared> shared, platform::Ports ports, std::shared_ptr<render::Font> font,
           theme::DockPalette palette);

  // Reconciles the animation records with the stash and advances them.
  void advance_animation();
  // Paints the current frame through blit and records its rectangles;
  // keeps the 33 ms tick going while anything moves or is busy.
  void draw_rect(const platform::PanelPort::Blit& blit);
  // After a handler changed state: measure, place, redraw.
  void resync_and_redraw();
  // The tick's own part: the flag it was scheduled under.
  void clear_tick_pending();

  std::shared_ptr<Shared> shared;
  platform::Ports ports;
  std::shared_ptr<render::Font> font;
  std::mutex state_mu;
  ViewState state;
  std::optional<Instant> autohide_armed_at;
  std::optional<std::chrono::nanoseconds> autohide_delay;
  std::optional<Instant> busy_ended_at;
  size_t last_converting_count = 0;
  std::optional<Instant> peek_exit_at;
  std::optional<Instant> last_redraw_at;
  theme::DockPalette palette;
  uint32_t last_pending_adds = 0;
  ShowReason show_reason = ShowReason::Manual;
  bool expand_latch = false;
  EngagementLevel engagement = EngagementLevel::Shown;

 private:
  void schedule_tick_if_needed();
};

// The panel frame for the next canvas, placed on the current screen.
platform::ScreenRect place_panel(Shared& shared, const platform::PanelPort& panel, bool peeked, double width,
                                 double height);

}  // namespace native_dock
