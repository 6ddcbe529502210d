#pragma once
// The dock's ports on a real X11 desktop: the monotonic clock, GLib
// timeouts on the main context, and the dock panel as a GTK pop-up
// (override-redirect) window with an RGBA visual.

#include <functional>
#include <memory>

#include "modules/native_dock/ports.h"

namespace platform::linux {

class SteadyClock : public native_dock::Clock {
 public:
  native_dock::Instant now() const override { return std::chrono::steady_clock::now(); }
};

// g_timeout on the default main context; delays round up to whole ms.
class GlibScheduler : public native_dock::Scheduler {
 public:
  void after(std::chrono::nanoseconds delay, native_dock::Task task) override;
};

// The dock window. Never focused; raised on every show; titled
// "PebbleCove Dock" (never shown, for tests). Without a compositor its
// bounding shape is the frame's pixels of alpha 128 or more.
class GtkPanel : public native_dock::PanelPort {
 public:
  // is_dark answers the desktop's dark mode.
  explicit GtkPanel(std::function<bool()> is_dark);
  ~GtkPanel() override;

  bool create(DrawHandler draw) override;
  bool exists() const override;
  native_dock::ScreenRect frame() const override;
  void set_frame(const native_dock::ScreenRect& frame) override;
  void request_draw() override;
  void order_front() override;
  void order_out() override;
  bool is_visible() const override;
  void set_alpha(double alpha) override;
  std::optional<native_dock::MainScreen> main_screen(std::optional<native_dock::ScreenPoint> at) const override;
  native_dock::Modifiers modifiers() const override;
  bool system_is_dark() const override;
  std::optional<native_dock::AccentColour> system_accent() const override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

inline constexpr const char* kDockWindowTitle = "PebbleCove Dock";

}  // namespace platform::linux
