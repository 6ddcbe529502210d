/*
 * Expires old stash items at intervals and reports the outcome. The spawned thread waits for the
 * saved list and then loops over run_sweep_pass, which has the stash do the removal and turns its
 * report into texts through describe_sweep. That function works from the report alone and touches
 * no shared state.
 */
#include "state/sweeper.h"

#include <thread>

#include <fmt/format.h>

#include "common/log.h"
#include "common/thread.h"

namespace state {

SweepPass describe_sweep(const stash::SweepReport& report) {
  SweepPass pass{report, std::nullopt, std::nullopt};
  if (report.expired == 0) return pass;
  pass.log_line = fmt::format("stash-sweeper: pruned {} expired item(s) ({} released back to source, {} restore failures)",
                              report.expired, report.restored, report.restore_failed);
  if (report.restored == 0 && report.restore_failed == 0) return pass;
  // The returned count alone picks the ending: 1 gives "file", 0 and 2 give "files". Zero gets
  // here when there were only failures.
  const char* plural = report.restored == 1 ? "" : "s";
  if (report.restore_failed > 0) {
    pass.notice = notices::Notice::warn(
        fmt::format("Returned {} stashed file{}, {} couldn't be restored", report.restored, plural,
                    report.restore_failed),
        "Some sources couldn't be restored (parent folder gone or permission denied). The staged copies were still "
        "cleaned up.");
  } else {
    pass.notice = notices::Notice::info(fmt::format("Returned {} stashed file{}", report.restored, plural),
                                        "TTL expired -- moved files put back where they came from.");
  }
  return pass;
}

SweepPass run_sweep_pass(AppState& state, notices::Announcer& announcer) {
  // Read afresh on each pass, so a changed time to live applies from the next one. 24 hours become
  // 86400 seconds below; 0 turns expiry off.
  uint64_t hours = state.prefs->snapshot()->general.stash_ttl_hours;
  if (hours == 0) return SweepPass{};
  SweepPass pass = describe_sweep(state.stash->sweep_expired(hours * 3600));
  if (pass.report.expired == 0) return pass;
  announcer.stash_changed();
  announcer.redraw_dock();
  // describe_sweep sets log_line whenever expired is nonzero, and zero has already returned above.
  common::log::info("pebblecove_lib", "{}", *pass.log_line);
  if (pass.notice) announcer.notice(*pass.notice);
  return pass;
}

void stash_sweeper(std::shared_ptr<AppState> state) {
  std::this_thread::sleep_for(kSweepFirstDelay);
  // The first pass sweeps the whole list, the saved items in it.
  state->stash->wait_loaded();
  for (;;) {
    run_sweep_pass(*state, state->announce());
    std::this_thread::sleep_for(kSweepInterval);
  }
}

void spawn_stash_sweeper(std::shared_ptr<AppState> state) {
  // The thread holds its own shared_ptr, so the state outlives the caller.
  common::spawn_thread(kSweeperThreadName, [state = std::move(state)]() mutable { stash_sweeper(std::move(state)); });
}

}  // namespace state
