#pragma once
// The dock on the main thread: its panel, its one view, the font and the
// palette. Its operations run inside the main-thread tasks or the view's
// own handlers; the view-state lock is taken around each group of field
// changes and released before rendering, ordering the panel, scheduling or
// emitting.

#include <memory>

#include "modules/native_dock/render/text.h"
#include "modules/native_dock/shared/shared.h"
#include "modules/native_dock/theme/palette.h"
#include "modules/native_dock/view/dock_view.h"

namespace native_dock {

class MainDockState {
 public:
  // None off the main thread or without a display. The panel is hidden.
  static std::unique_ptr<MainDockState> create(std::shared_ptr<Shared> shared, platform::Ports ports);
  ~MainDockState();
  MainDockState(const MainDockState&) = delete;
  MainDockState& operator=(const MainDockState&) = delete;

  void show(ShowReason reason);
  // A fade (then order-out), or the peek pill when the user prefers it.
  void hide();
  // End of a fade, unless a show came during it.
  void finish_dismiss();
  // Size the canvas, place the panel, ask for a redraw.
  void render();
  void refresh_theme();
  void handle_space_pressed();
  // The auto-hide check.
  void maybe_autohide();
  // The animation tick.
  void anim_tick();

  DockView& view() { return *view_; }
  platform::PanelPort& panel() { return *ports_.panel; }
  const render::Font* font() const { return font_.get(); }
  const theme::DockPalette& palette() const { return palette_; }

 private:
  MainDockState(std::shared_ptr<Shared> shared, platform::Ports ports)
      : ports_(std::move(ports)), shared_(std::move(shared)) {}
  theme::DockPalette resolve_palette();
  // The peek pill, shown at once.
  void collapse_to_pill();

  platform::Ports ports_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<render::Font> font_;
  theme::DockPalette palette_;
  std::unique_ptr<DockView> view_;
};

}  // namespace native_dock
