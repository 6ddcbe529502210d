#pragma once
// How the program lives on after start-up: the loop's run events and the
// second-launch callback.

#include <string>
#include <vector>

#include "framework/app.h"

namespace pebblecove_lib {

enum class RunEventKind { Ready, Exit, Reopen };

struct RunEvent {
  RunEventKind kind = RunEventKind::Ready;
  bool has_visible_windows = false;  // Reopen only
};

// Exit: writes every pending record and logs the drain line. Reopen: brings
// "main" back when nothing is visible and re-applies the icons. Others:
// nothing. Main thread.
void on_run_event(framework::App& app, const RunEvent& event);

// A second launch: brings "main" forward; its arguments are ignored.
void on_second_instance(framework::App& app, std::vector<std::string> args, std::string cwd);

}  // namespace pebblecove_lib
