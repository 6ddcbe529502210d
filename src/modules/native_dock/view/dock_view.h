#pragma once
// The dock panel's one view: its instance record and the per-frame work
// (animation step, drawing, resync). Main thread only; every ViewState
// access takes state_mu, and no other lock is held while it is taken but
// the ones its callees take after it.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// Work a handler collected under the view-state lock, run in order after
// it is released.
using Effects = std::vector<std::function<void()>>;
void run_effects(Effects& effects);

class DockView : public platform::PanelEvents {
 public:
  DockView(std::shared_ptr<Shared> shared, platform::Ports ports, std::shared_ptr<render::Font> font,
           theme::DockPalette palette);

  // The panel's signals (input/, drop/, drag/).
  void on_motion(float x, float y) override {
    grab_watch = false;
    handle_mouse_move(x, y);
  }
  void on_enter(float x, float y) override {
    grab_watch = false;
    mouse_entered(x, y);
  }
  void on_leave() override {
    grab_watch = false;
    mouse_exited();
  }
  void on_grab(bool started) override;
  void on_press(float x, float y, int button, int clicks) override;
  void on_release(int button) override;
  bool on_drop(std::vector<std::string> paths) override { return perform_drop(std::move(paths)); }
  void on_drag_end(bool none) override { drag_ended(none); }
  void on_modifiers_changed() override { modifiers_changed(); }

  // Hover tracking, the tooltip's timer and the drag-out start (input/hover.cpp).
  void handle_mouse_move(float x, float y);
  void reveal_tooltip();
  void modifiers_changed();
  // Auto-hide and engagement (input/autohide.cpp).
  void mouse_entered(float x, float y);
  void mouse_exited();
  void schedule_autohide_check_after(std::chrono::nanoseconds delay);
  // Where the pointer really is after a grab withheld its crossings: the
  // enter or exit path when that differs from what the view believes,
  // else a hover update there.
  void resync_pointer();
  // While someone else's grab holds the pointer: looks where it is until
  // it is found off the panel or the panel's own events resume.
  void watch_grabbed_pointer();
  // Clicks and the points the view takes (input/clicks.cpp).
  void handle_click(float x, float y, bool right, int clicks);
  void mouse_up();
  bool hit_test(float x, float y);
  // What hit_test claims of the last frame (in a view `height` high,
  // the panel's when not given); none before the first one.
  std::optional<std::vector<platform::WindowRect>> claimed_region(std::optional<double> height = std::nullopt);
  // Drop-in (drop/drop_in.cpp) and the end of a drag-out (drag/drag_out.cpp).
  bool perform_drop(std::vector<std::string> paths);
  void drag_ended(bool none);
  // What a menu row does (input/actions.cpp).
  void run_dock_menu_row(size_t row);
  void run_item_dispatch(const std::string& label, const stash::StashItem& item, size_t tile);
  // The whole current list to the windows (the announcer's).
  void emit_stash_changed();
  void notify(const notices::Notice& notice);
  // Releases the item, raises its notice, announces the list.
  void release(const std::string& id);
  // Background jobs on an item (jobs/jobs.cpp).
  void run_extract(const stash::StashItem& item);
  void run_compress(const stash::StashItem& item);
  void run_strip_metadata(const stash::StashItem& item);
  void run_duplicate(const stash::StashItem& item);
  void run_convert_preset(const stash::StashItem& item, const augment::ConversionKind& kind);

  // Reconciles the animation records with the stash and advances them.
  void advance_animation();
  // Paints the current frame through blit and records its rectangles;
  // keeps the 33 ms tick going while anything moves or is busy.
  void draw_rect(const platform::PanelPort::Blit& blit);
  // After a handler changed state: measure, place, redraw.
  void resync_and_redraw();
  // Moves and resizes the panel; the pointer's view position follows.
  void move_panel(const platform::ScreenRect& from, const platform::ScreenRect& to);
  // Bounds the canvas by the work area of the screen the panel goes on;
  // answers that screen.
  platform::MainScreen fit_to_screen();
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
  // A pointer grab took the pointer off the view's events.
  bool grab_watch = false;
  // A tooltip reveal to schedule once the lock is released.
  bool pending_reveal = false;
  EngagementLevel engagement = EngagementLevel::Shown;
  // The input region last handed to the panel.
  std::optional<std::optional<std::vector<platform::WindowRect>>> input_region;

  // Sets the hover and times its tooltip (caller holds the lock); true
  // when the hover changed. A reveal it wants waits for schedule_reveal.
  bool set_hover_locked(std::optional<size_t> next, Instant now, uint32_t delay_ms);
  void schedule_reveal(uint32_t delay_ms);

  // Raises engagement to Engaged.
  void engage() { engagement = EngagementLevel::Engaged; }

 private:
  void schedule_tick_if_needed();
  void update_input_region(double height);
  // Starts a drag of the pressed tile; the caller holds no lock.
  void start_drag(const Press& press);
};

// The screen the panel goes on: the anchor's in cursor mode, else the
// pointer's; a fixed one without a display.
platform::MainScreen dock_screen(Shared& shared, const platform::PanelPort& panel);
// The panel frame for the next canvas, placed on the current screen.
platform::ScreenRect place_panel(Shared& shared, const platform::MainScreen& screen, bool peeked, double width,
                                 double height);

}  // namespace native_dock
