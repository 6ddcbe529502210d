#pragma once
// What the activation engine needs of the platform: the input monitors, the
// drag sentinel's flags, the full-screen question and the screen layout.
// Real ones in platform/linux, fakes in platform/fake.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dock_ports.h"
#include "platform/input_channel.h"

namespace platform {

// Mouse and key events of every program, without taking any.
struct InputMonitors {
  virtual ~InputMonitors() = default;
  // Whether every program's input can be observed here.
  virtual bool trusted() = 0;
  // Starts the monitors of hook `id`; they send through `sender` (positions
  // relative to `origin`, in root coordinates) until removed or their
  // source is gone, then drop it.
  virtual void add(uint64_t id, InputChannel::Sender sender, ScreenPoint origin) = 0;
  // Ends the monitors of `id` and waits for them; an unknown id does nothing.
  virtual void remove(uint64_t id) = 0;
};

// The drag sentinel as the engine reads it: whether it exists, whether the
// engine armed it, whether a file drag runs, and the strip at the dock's
// edge (top-left coordinates of the primary monitor).
struct SentinelFlags {
  bool active = false;
  bool armed = false;
  bool file_drag = false;
  ScreenRect strip;
};

struct DragSentinel {
  virtual ~DragSentinel() = default;
  virtual SentinelFlags flags() const = 0;
  // Any thread.
  virtual void set_armed(bool armed) = 0;
};

// Whether a full-screen program is in front; uncached, on the thread that
// made it.
struct FullscreenQuery {
  virtual ~FullscreenQuery() = default;
  virtual bool poll() = 0;
};

// The screens, in root coordinates.
struct ScreenLayout {
  std::optional<ScreenRect> primary;    // the primary monitor's geometry
  std::optional<ScreenRect> work_area;  // and its work area
  std::vector<ScreenRect> monitors;     // every monitor
};

struct Screens {
  virtual ~Screens() = default;
  // Main thread only.
  virtual ScreenLayout layout() const = 0;
};

}  // namespace platform
