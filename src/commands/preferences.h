#pragma once
// The preferences, application info and accent commands. update_preferences
// is the only writer of the preferences; its effects run in a fixed order
// that the dock and the windows rely on: "preferences-changed", the swap,
// the queued save, launch at login (when it changed), the icons (when the
// theme changed), the dock's re-theme and redraw (always).

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "dispatch/row.h"
#include "modules/preferences/preferences.h"

namespace framework {
class App;
}
namespace state {
class AppState;
}

namespace commands {

// Applies the program's icons again; registered by start-up (the icons
// belong to the composition root). Main thread.
struct ThemeIcons {
  std::function<void()> apply;
};

// What changed between two records, for the effects that run only then.
struct PreferencesChange {
  bool launch_on_startup = false;
  bool theme = false;
  bool engine = false;  // the activation settings or the toggle hotkey
};
PreferencesChange compare_preferences(const preferences::Preferences& before, const preferences::Preferences& after);

void update_preferences(framework::App& app, state::AppState& state, preferences::Preferences prefs);

// {"version", "platform"}.
nlohmann::ordered_json app_info_json();

// {"r", "g", "b"}: the desktop's accent read on the main thread, else
// (10, 132, 255); "receiving on a closed channel" when no answer comes.
common::Result<nlohmann::ordered_json, std::string> get_system_accent();

// get_preferences, update_preferences, get_app_info, get_system_accent.
std::vector<dispatch::Row> preferences_rows();

}  // namespace commands
