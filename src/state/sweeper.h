#pragma once
// The stash sweeper: shortly after start and then every 15 minutes it
// removes the items older than the preferred time to live, putting staged
// copies back at their sources where nothing is left there.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "modules/stash/manager.h"
#include "state/app_state.h"

namespace state {

inline constexpr std::chrono::milliseconds kSweepFirstDelay{500};
inline constexpr std::chrono::seconds kSweepInterval{900};

enum class SweepNoticeKind { Info, Warn };

struct SweepNotice {
  SweepNoticeKind kind = SweepNoticeKind::Info;
  std::string title;
  std::string message;
  friend bool operator==(const SweepNotice&, const SweepNotice&) = default;
};

// What one pass did and announced.
struct SweepPass {
  stash::SweepReport report;
  std::optional<std::string> log_line;  // written when anything expired
  std::optional<SweepNotice> notice;    // raised when files were put back or failed to be
};

// How a pass reaches the windows and the dock; each may be left empty.
struct SweeperHooks {
  std::function<void(const stash::StashManager::Snapshot&)> stash_changed;  // "stash-changed"
  // Called while the dock slot holds a controller, with the slot's lock
  // already let go.
  std::function<void(native_dock::DockController&)> redraw_dock;
  std::function<void(const SweepNotice&)> notify;  // through the notice path
};

// The log line and notice for a report (no expiry: neither).
SweepPass describe_sweep(const stash::SweepReport& report);

// One pass: reads the time to live, sweeps, then emits, redraws, logs and
// notifies in that order.
SweepPass run_sweep_pass(AppState& state, const SweeperHooks& hooks);

// The thread body: first pass after 0.5 s, then one every 900 s; never returns.
[[noreturn]] void stash_sweeper(std::shared_ptr<AppState> state, SweeperHooks hooks);

// Starts stash_sweeper on its own detached thread.
void spawn_stash_sweeper(std::shared_ptr<AppState> state, SweeperHooks hooks);

}  // namespace state
