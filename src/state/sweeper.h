#pragma once
// The stash sweeper: shortly after start and then every 15 minutes it
// removes the items older than the preferred time to live, putting staged
// copies back at their sources where nothing is left there.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "modules/notices/announcer.h"
#include "modules/stash/manager.h"
#include "state/app_state.h"

namespace state {

inline constexpr std::chrono::milliseconds kSweepFirstDelay{500};
inline constexpr std::chrono::seconds kSweepInterval{900};
inline constexpr const char* kSweeperThreadName = "pebblecove-sweeper";

// What one pass did and announced.
struct SweepPass {
  stash::SweepReport report;
  std::optional<std::string> log_line;     // written when anything expired
  std::optional<notices::Notice> notice;   // raised when files were put back or failed to be
};

// The log line and notice for a report (no expiry: neither).
SweepPass describe_sweep(const stash::SweepReport& report);

// One pass: reads the time to live, sweeps, then announces the list,
// redraws the dock, logs and raises the notice, in that order.
SweepPass run_sweep_pass(AppState& state, notices::Announcer& announcer);

// The thread body: first pass after 0.5 s, then one every 900 s, each
// announced through the state's announcer; never returns.
[[noreturn]] void stash_sweeper(std::shared_ptr<AppState> state);

// Starts stash_sweeper on its own detached thread.
void spawn_stash_sweeper(std::shared_ptr<AppState> state);

}  // namespace state
