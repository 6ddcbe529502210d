/*
 * Reacts to the loop's end, a reopen request and a second launch, looking up the state and the
 * window afresh each time because either may be absent.
 */
#include "lib/run_events.h"

#include "common/log.h"
#include "lib/icons.h"
#include "modules/tray/bring_forward.h"
#include "state/app_state.h"

namespace pebblecove_lib {

void on_run_event(framework::App& app, const RunEvent& event) {
  switch (event.kind) {
    case RunEventKind::Exit: {
      // run() sends Exit after the task pool has stopped and before the log shuts down, so late
      // changes are flushed and the line below can still be logged.
      if (auto state = app.state<state::AppState>(); state && state->persister) state->persister->flush_now();
      common::log::info("pebblecove_lib", "persister: drained pending writes on exit");
      return;
    }
    case RunEventKind::Reopen: {
      framework::Window* main = app.window("main");
      if (!event.has_visible_windows && main) {
        (void)main->unminimize();
        (void)main->show();
        (void)main->set_focus();
      }
      // Runs even when windows are visible or "main" is gone; a null window is then passed on.
      if (auto state = app.state<state::AppState>()) apply_theme_icons(*state, main ? main->gtk_window() : nullptr);
      return;
    }
    case RunEventKind::Ready:
      return;
  }
}

void on_second_instance(framework::App& app, std::vector<std::string> /*args*/, std::string /*cwd*/) {
  tray::bring_main_window_forward(app);
}

}  // namespace pebblecove_lib
