#pragma once
// MAIN_DOCK: the main thread's one dock state, reached only through
// with_dock_state. Tasks never nest: reaching the slot again from inside
// with_dock_state is a bug and aborts.

#include <functional>
#include <memory>

namespace native_dock {

class MainDockState;

// Exclusive access to the slot itself (creation), for the closure's run.
void with_dock_slot(const std::function<void(std::unique_ptr<MainDockState>& slot)>& f);
// Runs f on the state when there is one.
void with_dock_state(const std::function<void(MainDockState& state)>& f);

// Tests only: drops the state so the next test starts without a dock.
void reset_main_dock_for_tests();

}  // namespace native_dock
