#pragma once
// The activation engine: one thread, "pebblecove-engine", that waits for
// input from the monitors, steps the engine state and carries out its
// effects (events to every window, the dock's show, hide and Space notice,
// arming the sentinel).
//
// start, stop and update_config are called with AppState.activation's
// mutex held, on the main thread. The thread waits without a time limit
// while nothing is dragged; stop and settings changes wake it at once. It
// never waits for the main thread and takes no lock of ours while waiting.
// An engine counts as running while its thread runs: when its monitors end
// (a lost display), the thread leaves and the engine is stopped.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

#include "modules/activation/hooks.h"
#include "modules/preferences/activation_types.h"
#include "modules/preferences/preferences.h"
#include "modules/stash/manager.h"
#include "platform/activation_ports.h"

namespace native_dock {
class DockController;
}

namespace activation {

inline constexpr const char* kEngineThreadName = "pebblecove-engine";

// What an engine uses of the platform.
struct EnginePlatform {
  std::shared_ptr<platform::Clock> clock;
  std::shared_ptr<platform::MainQueue> main;
  std::shared_ptr<platform::Host> host;
  std::shared_ptr<platform::InputMonitors> monitors;
  std::shared_ptr<platform::DragSentinel> sentinel;  // none: no sentinel, the probe passes
  std::shared_ptr<platform::Screens> screens;
  // Made on the engine thread and used there only.
  std::function<std::unique_ptr<platform::FullscreenQuery>()> fullscreen;
};

using PreferencesSource = std::function<std::shared_ptr<const preferences::Preferences>()>;

class ActivationEngine {
 public:
  ActivationEngine(ActivationConfig config, EnginePlatform platform, std::shared_ptr<stash::StashManager> stash,
                   PreferencesSource prefs, std::shared_ptr<native_dock::DockController> dock);
  ActivationEngine(const ActivationEngine&) = delete;
  ActivationEngine& operator=(const ActivationEngine&) = delete;
  ~ActivationEngine();

  // Nothing when running. Else clears what an ended run left, reads the
  // screen bounds (on the main thread), installs the monitors and starts
  // the thread.
  void start();
  // Stops and joins the thread, then removes the monitors. Emits nothing.
  void stop();
  // Replaces the settings; a running thread rebuilds its triggers and reads
  // the toggle hotkey again at once. Works on a stopped engine too.
  void update_config(ActivationConfig config);

  bool running() const;
  // The hook id of the current or last start.
  std::optional<uint64_t> hook_id() const;

 private:
  struct Run;
  struct Shared;
  void run_loop(const std::shared_ptr<Run>& run, ScreenBounds bounds, platform::ScreenPoint origin);

  std::shared_ptr<Shared> shared_;
  EnginePlatform platform_;
  std::shared_ptr<stash::StashManager> stash_;
  PreferencesSource prefs_;
  std::shared_ptr<native_dock::DockController> dock_;
  std::shared_ptr<Run> run_;
  std::optional<HookHandle> hook_;
  std::optional<uint64_t> last_hook_id_;
};

}  // namespace activation
