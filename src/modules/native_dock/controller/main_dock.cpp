/*
 * Keeps the one dock state in a process-wide slot and lends it to a closure, one borrower at a
 * time. The in_use flag is a plain bool that detects nesting, not a lock, so callers have to be on
 * the main thread.
 */
#include "modules/native_dock/controller/main_dock.h"

#include <cstdio>
#include <cstdlib>

#include "modules/native_dock/panel/main_dock_state.h"

namespace native_dock {

namespace {

struct Slot {
  std::unique_ptr<MainDockState> state;
  bool in_use = false;
};

// Lives until exit, like the panel it holds.
Slot& slot() {
  static Slot* s = new Slot();
  return *s;
}

}  // namespace

void with_dock_slot(const std::function<void(std::unique_ptr<MainDockState>& slot)>& f) {
  Slot& s = slot();
  if (s.in_use) {
    std::fputs("native dock: with_dock_state reached again from inside with_dock_state\n", stderr);
    std::abort();
  }
  s.in_use = true;
  // Released by a destructor, so an exception thrown by f also frees the slot.
  struct Release {
    Slot& s;
    ~Release() { s.in_use = false; }
  } release{s};
  f(s.state);
}

void with_dock_state(const std::function<void(MainDockState& state)>& f) {
  with_dock_slot([&f](std::unique_ptr<MainDockState>& state) {
    if (state) f(*state);
  });
}

// Does not look at in_use, so it must not be called from inside a borrowing closure.
void reset_main_dock_for_tests() {
  Slot& s = slot();
  s.state.reset();
  s.in_use = false;
}

}  // namespace native_dock
