#pragma once
// The dock's ports on a real X11 desktop: the monotonic clock, GLib
// timeouts on the main context, and the dock panel as a GTK pop-up
// (override-redirect) window with an RGBA visual.

#include <functional>
#include <memory>

#include "platform/dock_ports.h"

namespace platform::linux {

class SteadyClock : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
};

// g_timeout on the default main context; delays round up to whole ms.
class GlibScheduler : public Scheduler {
 public:
  void after(std::chrono::nanoseconds delay, Task task) override;
};

// The dock window. Never focused; raised on every show; titled
// "PebbleCove Dock" (never shown, for tests). Without a compositor its
// bounding shape is the frame's solid part, drawn opaque (frame_shape.h),
// and follows a compositor's start and stop. Its pointer
// signals (motion, crossing, buttons 1 and 3 with click counts of our own)
// go to the dock's events; it takes `text/uri-list` drops of local files
// and drags files out with the theme's default drag icon.
class GtkPanel : public PanelPort {
 public:
  // is_dark answers the desktop's dark mode, accent its accent colour.
  GtkPanel(std::function<bool()> is_dark, std::function<std::optional<AccentColour>()> accent);
  ~GtkPanel() override;

  bool create(DrawHandler draw) override;
  bool exists() const override;
  ScreenRect frame() const override;
  void set_frame(const ScreenRect& frame) override;
  void request_draw() override;
  void order_front() override;
  void order_out() override;
  bool is_visible() const override;
  void set_alpha(double alpha) override;
  std::optional<MainScreen> main_screen(std::optional<ScreenPoint> at) const override;
  Modifiers modifiers() const override;
  bool system_is_dark() const override;
  std::optional<AccentColour> system_accent() const override;
  void set_events(PanelEvents* events) override;
  void set_input_region(const std::optional<std::vector<WindowRect>>& region) override;
  std::optional<ScreenPoint> pointer() const override;
  bool begin_drag(const std::vector<std::string>& paths) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

inline constexpr const char* kDockWindowTitle = "PebbleCove Dock";

}  // namespace platform::linux
