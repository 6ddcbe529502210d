#pragma once
// Installing and removing the input monitors of one engine start: the
// observation check, a hook id never reused in the run, and the handle that
// removes them.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/activation_ports.h"

namespace activation {

inline constexpr const char* kHooksNotYetGranted =
    "[hooks] Input from other applications cannot be observed in this session (Wayland without XWayland, or no "
    "XInput 2.2 on the X server). Global drag triggers (clutch-key, dwell-edge, toggle hotkey) will stay inactive "
    "until PebbleCove runs in an X11 session with XInput 2.2. The tray menu's \"Show Dock\" entry remains "
    "available in the meantime.";
inline constexpr const char* kHooksStillUngranted =
    "[hooks] Input from other applications still cannot be observed -- silent check (no prompt). Start PebbleCove "
    "in an X11 session (or under XWayland) with XInput 2.2 to enable its drag triggers.";

// The first failed check of a run writes the first text to standard error,
// later ones the second.
class ObservationCheck {
 public:
  void report(bool trusted);
  static ObservationCheck& shared();

 private:
  std::atomic<bool> reported_once_{false};
};

struct HookHandle {
  std::shared_ptr<platform::InputMonitors> monitors;
  uint64_t id = 0;

  // Removes this hook's monitors; they drop their senders.
  void stop();
};

// The check, a new id (1 for the run's first), then the monitors; they are
// added even when the check fails.
HookHandle install(std::shared_ptr<platform::InputMonitors> monitors, platform::InputChannel::Sender sender,
                   platform::ScreenPoint origin, ObservationCheck& check = ObservationCheck::shared());

}  // namespace activation
