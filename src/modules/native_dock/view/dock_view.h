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

#include "modules/native_dock/jobs/jobs.h"
#include "modules/native_dock/model/step.h"
#include "modules/native_dock/render/frame.h"
#include "modules/native_dock/render/text.h"
#include "modules/native_dock/shared/shared.h"
#include "modules/native_dock/theme/palette.h"
#include "modules/native_dock/view/view_state.h"

namespace native_dock {

inline constexpr std::chrono::milliseconds kAnimTickDelay{33};

// Whether the chosen quick-look key is held; "none" never is.
bool quicklook_held(preferences::QuickLookModifier chosen, const platform::Modifiers& held);

// The record one frame is measured or painted from; it keeps its
// snapshots alive while it is used. The caller holds the view-state lock.
// `items` is the list to show (none: the stash's current one).
render::FrameInput frame_input(Shared& shared, const render::Font* font, const theme::DockPalette& palette,
                               ViewState& state, const platform::Modifiers& modifiers, Instant now, bool skip_reveal,
                               stash::StashManager::Snapshot items = nullptr);

namespace panel {
// The canvas the next frame needs, in points (caller holds the view lock).
std::pair<double, double> render_canvas_size(Shared& shared, const render::Font* font,
                                             const theme::DockPalette& palette, ViewState& state,
                                             const platform::Modifiers& modifiers, Instant now,
                                             stash::StashManager::Snapshot items = nullptr);
}  // namespace panel

// The dock panel's one view. It alone holds the view-state lock: each
// panel signal or timer becomes an event of the pure step (model/step.h),
// whose new state is applied under the lock and whose effects run once it
// is released. Main thread only.
class DockView : public platform::PanelEvents {
 public:
  DockView(std::shared_ptr<Shared> shared, platform::Ports ports, std::shared_ptr<render::Font> font,
           theme::DockPalette palette);

  // The panel's signals.
  void on_motion(float x, float y) override;
  void on_enter(float x, float y) override;
  void on_leave() override;
  void on_grab(bool started) override;
  void on_press(float x, float y, int button, int clicks) override;
  void on_release(int button) override;
  bool on_drop(std::vector<std::string> paths) override;
  void on_drag_end(bool none) override;
  void on_modifiers_changed() override;

  // The timers.
  void reveal_tooltip();
  // The auto-hide check: true when the dock is to hide now.
  bool autohide_due();
  // The animation tick: advance, measure, place, redraw.
  void anim_tick();

  // Paints the current frame through blit and records its rectangles;
  // keeps the tick going while anything moves or is busy.
  void draw_rect(const platform::PanelPort::Blit& blit);
  // After a handler changed state: measure, place, redraw (a move while
  // animating within 2 points is only a redraw).
  void resync_and_redraw();
  // Measure, place (within half a point), redraw.
  void render();

  // Show and hide, for the dock state (panel/).
  void begin_show(ShowReason reason);
  // Starts the fade of a hide: its length, or none when the panel is to
  // go at once.
  std::optional<uint64_t> begin_fade(bool reduced_motion);
  // End of a fade: true unless a show came during it.
  bool end_fade();
  void collapse_to_pill();
  bool peeked();
  void leave_peek();
  void set_palette(const theme::DockPalette& palette) { palette_ = palette; }
  // Arms the auto-hide of a show with its own grace.
  void arm_autohide(std::chrono::nanoseconds delay);
  // The tile a Space press previews, if any.
  std::optional<size_t> space_tile(bool visible);

  // What hit testing claims of the last frame (in a view `height` high,
  // the panel's when not given); none before the first one.
  bool hit_test(float x, float y);
  std::optional<std::vector<platform::WindowRect>> claimed_region(std::optional<double> height = std::nullopt);

  // The main-thread bookkeeping outside the lock.
  struct Bookkeeping {
    std::optional<Instant> busy_ended_at;
    size_t last_converting_count = 0;
    std::optional<Instant> peek_exit_at;
    std::optional<Instant> last_redraw_at;
    uint32_t last_pending_adds = 0;
    bool expand_latch = false;
    // A pointer grab took the pointer off the view's events.
    bool grab_watch = false;
    model::AutoHideState autohide;
  };
  const Bookkeeping& bookkeeping() const { return main_; }
  const Shared& shared() const { return *shared_; }
  // Runs f on the view state under the lock (inspection and tests).
  template <class F>
  decltype(auto) with_state(F f) {
    std::lock_guard lock(state_mu_);
    return f(state_);
  }
  // Whether the lock is free now (tests check it from inside port calls).
  bool state_lock_free();
  // Tests set up the bookkeeping through this.
  Bookkeeping& bookkeeping_for_tests() { return main_; }

  // The effects of the menus' rows, also run on their own by tests.
  void run_dock_menu_row(size_t row);
  void run_item_dispatch(const std::string& label, const stash::StashItem& item, size_t tile);
  void run_job(const stash::StashItem& item, const item_jobs::Job& job);
  void run_duplicate(const stash::StashItem& item);

 private:
  model::Interaction interaction() const;
  void apply(const model::Interaction& next);
  model::Snapshot snapshot(bool with_pointer_near);
  // One event through the step; answers whether a hide was asked.
  bool dispatch(const model::Event& event);
  bool run(std::vector<model::Effect>& effects);

  void advance_animation(const stash::StashManager::Snapshot& items, uint64_t revision);
  void schedule_tick_if_needed();
  void update_input_region(double height);
  void place(double tolerance, bool check_exists);
  void move_panel(const platform::ScreenRect& from, const platform::ScreenRect& to);
  platform::MainScreen fit_to_screen();
  void schedule_autohide_check_after(std::chrono::nanoseconds delay);
  void resync_pointer();
  void watch_grabbed_pointer();

  // Effects (view/actions.cpp).
  void emit_stash_changed();
  void notify(const notices::Notice& notice);
  void release(const std::string& id);
  void start_drag(size_t tile);
  void drag_ended(bool none);

  std::shared_ptr<Shared> shared_;
  platform::Ports ports_;
  std::shared_ptr<render::Font> font_;
  theme::DockPalette palette_;
  std::mutex state_mu_;
  ViewState state_;
  Bookkeeping main_;
  // The input region last handed to the panel.
  std::optional<std::optional<std::vector<platform::WindowRect>>> input_region_;
};

// The screen the panel goes on: the anchor's in cursor mode, else the
// pointer's; a fixed one without a display.
platform::MainScreen dock_screen(Shared& shared, const platform::PanelPort& panel);
// The panel frame for the next canvas, placed on the current screen.
platform::ScreenRect place_panel(Shared& shared, const platform::MainScreen& screen, bool peeked, double width,
                                 double height);

}  // namespace native_dock
