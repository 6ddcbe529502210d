#pragma once
// The program's one announcer: notices go to the windows and the history,
// the stash list goes to the windows that listen, the dock redraws.

#include <memory>

#include "framework/app.h"
#include "modules/notices/announcer.h"
#include "state/app_state.h"

namespace pebblecove_lib {

// Reads the AppState registered with `app` at each call; before there is
// one, nothing is recorded and no list is sent.
std::shared_ptr<notices::Announcer> app_announcer(framework::App& app);

// Gives the state the program's announcer and the item jobs that report
// through it, on the one item-job pool; before anything announces.
void install_announcer(framework::App& app, state::AppState& state);

}  // namespace pebblecove_lib
