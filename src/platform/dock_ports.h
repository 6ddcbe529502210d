#pragma once
// What the dock needs of the platform, as small interfaces: the real ones
// live in platform/linux, in-process fakes in platform/fake. Nothing here
// touches GTK.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

using Task = std::function<void()>;
// Instants of the monotonic clock.
using Instant = std::chrono::steady_clock::time_point;

struct Clock {
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
};

// Delayed calls on the main thread; never cancelled, so every handler
// checks again the state it acts on.
struct Scheduler {
  virtual ~Scheduler() = default;
  virtual void after(std::chrono::nanoseconds delay, Task task) = 0;
};

// Posting to the main thread; a post made there runs at once.
struct MainQueue {
  virtual ~MainQueue() = default;
  virtual void post(Task task) = 0;
  virtual bool is_main_thread() const = 0;
};

// Screen rectangles in X root coordinates: origin top-left, y downward.
struct ScreenRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct ScreenPoint {
  double x = 0, y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// A monitor's work area and the height of the root window it is in.
struct MainScreen {
  ScreenRect visible;
  double root_height = 0;
};

struct Modifiers {
  bool shift = false, control = false, option = false, command = false;
};

struct AccentColour {
  uint8_t r = 10, g = 132, b = 255;
};

// One painted frame: cairo ARGB32 (premultiplied B, G, R, A bytes).
struct PixelFrame {
  const uint8_t* data = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  int stride = 0;
};

// What the window's pointer and drag signals deliver to the dock. Points
// are in window coordinates (origin top-left, y downward), which are the
// view's.
struct PanelEvents {
  virtual ~PanelEvents() = default;
  // A pointer move, also with a button held.
  virtual void on_motion(float x, float y) = 0;
  virtual void on_enter(float x, float y) = 0;
  virtual void on_leave() = 0;
  // Button 1 or 3; clicks counts presses close in time and place.
  virtual void on_press(float x, float y, int button, int clicks) = 0;
  virtual void on_release(int button) = 0;
  // Local paths dropped on the window; the answer finishes the drop.
  virtual bool on_drop(std::vector<std::string> paths) = 0;
  // A drag the window started has ended; `none` when it was refused,
  // cancelled or no action was chosen.
  virtual void on_drag_end(bool none) = 0;
  // A pointer grab (a drag, a menu, anyone's) took the pointer, or gave
  // it back: the crossings it withheld are not delivered.
  virtual void on_grab(bool started) { (void)started; }
  // The modifier keys held changed, pressed in whichever window has the
  // keyboard (the dock never takes it).
  virtual void on_modifiers_changed() = 0;
};

// A rectangle of the window, in its coordinates.
struct WindowRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The dock's window and the display it is on.
struct PanelPort {
  using Blit = std::function<void(const PixelFrame&)>;
  // Called when the window needs its content; the handler paints through blit.
  using DrawHandler = std::function<void(const Blit& blit)>;

  virtual ~PanelPort() = default;
  // Creates the hidden window; false when there is no display.
  virtual bool create(DrawHandler draw) = 0;
  virtual bool exists() const = 0;
  virtual ScreenRect frame() const = 0;
  // Moves and resizes, then redraws.
  virtual void set_frame(const ScreenRect& frame) = 0;
  virtual void request_draw() = 0;
  // Shows and raises without taking the focus.
  virtual void order_front() = 0;
  virtual void order_out() = 0;
  virtual bool is_visible() const = 0;
  virtual void set_alpha(double alpha) = 0;

  // The monitor holding `at`, else the one under the pointer; none without
  // a display.
  virtual std::optional<MainScreen> main_screen(std::optional<ScreenPoint> at) const = 0;
  virtual Modifiers modifiers() const = 0;
  virtual bool system_is_dark() const = 0;
  virtual std::optional<AccentColour> system_accent() const = 0;

  // Where the window's pointer and drag signals go (the view, for life).
  virtual void set_events(PanelEvents* events) { (void)events; }
  // The part of the window that takes pointer events and drops: none
  // means all of it.
  virtual void set_input_region(const std::optional<std::vector<WindowRect>>& region) { (void)region; }
  // The pointer in screen coordinates; none without a display.
  virtual std::optional<ScreenPoint> pointer() const { return std::nullopt; }
  // Starts dragging the files out of the window with the current motion
  // event; false when no drag could start.
  virtual bool begin_drag(const std::vector<std::string>& paths) {
    (void)paths;
    return false;
  }
};

// Events to every window, and what the dock's actions hand to the rest of
// the program and the desktop (notices and the stash list go through the
// announcer instead). Optional texts are error messages.
struct Host {
  virtual ~Host() = default;
  virtual void emit(const std::string& event, nlohmann::ordered_json payload) = 0;

  // The default application for the file, started without waiting.
  virtual void open_file(const std::string& path) { (void)path; }
  // Asks, modally, whether to delete the item (and, when trashes_file, move
  // its file to the Trash); true for "Delete".
  virtual bool confirm_delete(const std::string& name, bool trashes_file) {
    (void)name;
    (void)trashes_file;
    return false;
  }
  // To the Trash, not awaited; a failure raises its own notice.
  virtual void trash(const std::string& path) { (void)path; }
  virtual std::optional<std::string> reveal(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
  virtual std::optional<std::string> copy_text(const std::string& text) {
    (void)text;
    return std::nullopt;
  }
  virtual std::optional<std::string> share(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
  virtual std::optional<std::string> email(const std::string& path, const std::string& subject) {
    (void)path;
    (void)subject;
    return std::nullopt;
  }
  // Deiconifies, shows and presents the settings window.
  virtual void open_settings() {}
};

// The drag sentinel along the dock's screen edge, as the dock sees it: made
// once the dock exists, moved on every theme or settings refresh. The
// activation engine reads it through DragSentinel (activation_ports.h).
struct Sentinel {
  virtual ~Sentinel() = default;
  virtual void init_on_current_thread() {}
  virtual void update_sentinel() {}
};

// Short-lived worker threads, started detached and never joined.
struct Spawner {
  virtual ~Spawner() = default;
  // Runs `work` on a new detached thread named `name` (the thread itself
  // keeps the first 15 characters). False when no thread could be started;
  // `work` is then destroyed without running.
  virtual bool spawn(const std::string& name, Task work) = 0;
  // Runs `task` on the dock's fixed pool (dropped paths, duplicates); false
  // when it cannot be queued (a spawner without a pool).
  virtual bool pool(Task task) {
    (void)task;
    return false;
  }
};

struct Ports {
  std::shared_ptr<Clock> clock;
  std::shared_ptr<Scheduler> scheduler;
  std::shared_ptr<MainQueue> main;
  std::shared_ptr<PanelPort> panel;
  std::shared_ptr<Host> host;
  std::shared_ptr<Sentinel> sentinel;
  std::shared_ptr<Spawner> spawner;
};

}  // namespace platform
