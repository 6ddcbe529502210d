/*
 * Applies a new preferences record and answers queries about the application and the desktop's
 * accent. update_preferences compares the new record with the current one, publishes and swaps it,
 * then uses the comparison to decide which of the costlier effects to run. The accent query hands
 * its work to the main thread and waits on a future for the colour.
 */
#include "commands/preferences.h"

#include <future>
#include <memory>

#include "commands/activation.h"
#include "commands/autostart.h"
#include "common/log.h"
#include "config/identity.h"
#include "desktop/accent.h"
#include "framework/app.h"
#include "framework/main_thread.h"
#include "modules/native_dock/controller/controller.h"
#include "modules/notices/events.h"
#include "state/app_state.h"

namespace commands {

namespace {

using nlohmann::ordered_json;

ordered_json accent_json(desktop::Rgb c) {
  ordered_json out = ordered_json::object();
  out["r"] = c.r;
  out["g"] = c.g;
  out["b"] = c.b;
  return out;
}

}  // namespace

PreferencesChange compare_preferences(const preferences::Preferences& before, const preferences::Preferences& after) {
  PreferencesChange c;
  c.launch_on_startup = before.general.launch_on_startup != after.general.launch_on_startup;
  c.theme = before.general.theme != after.general.theme;
  // The hotkey is compared beside the activation settings, so a change to the hotkey alone also
  // sets this flag.
  c.engine = !(before.to_activation_config() == after.to_activation_config()) ||
             before.drop_zone.toggle_hotkey != after.drop_zone.toggle_hotkey;
  return c;
}

void update_preferences(framework::App& app, state::AppState& state, preferences::Preferences prefs) {
  const auto before = state.prefs->snapshot();
  // The comparison has to come before the swap and before prefs is moved from. With no current
  // record, the defaults stand in for it.
  const PreferencesChange change = compare_preferences(before ? *before : preferences::Preferences::defaults(), prefs);

  app.emit(notices::kPreferencesChanged, prefs.serialize());
  // The record becomes shared and constant here; the swap, the save and the later effects all use
  // this same object.
  auto next = std::make_shared<const preferences::Preferences>(std::move(prefs));
  state.prefs->replace(next);
  // A save that cannot be queued is logged and nothing is rolled back: the new record is already
  // in use and the remaining effects still run.
  if (auto queued = state.persister->queue_save(state::kPreferencesFile, next->to_value()); !queued) {
    common::log::error(kLogTarget, "preferences: failed to queue save: {}", queued.error());
  }
  if (change.launch_on_startup) sync_autostart(app, next->general.launch_on_startup);
  if (change.theme) {
    // Both the registration and its function may be absent, in which case the icons are left as
    // they are.
    if (auto icons = app.state<ThemeIcons>(); icons && icons->apply) icons->apply();
  }
  if (auto dock = state.dock.load()) dock->post_refresh_theme();
  state.announce().redraw_dock();
  if (change.engine) update_activation_config(state, next->to_activation_config());
}

ordered_json app_info_json() {
  ordered_json out = ordered_json::object();
  out["version"] = std::string(config::kVersion);
  out["platform"] = "linux";
  return out;
}

common::Result<ordered_json, std::string> get_system_accent() {
  auto sender = std::make_shared<std::promise<desktop::Rgb>>();
  auto receiver = sender->get_future();
  framework::post([sender] {
    desktop::Rgb c = desktop::kDefaultAccent;
    // The accent is read just when the task really runs on the main thread; elsewhere, or when the
    // desktop gives no accent, the default is sent.
    if (framework::is_main_thread()) c = desktop::read_system_accent().value_or(desktop::kDefaultAccent);
    sender->set_value(c);
  });
  // Leaves the posted task as the promise's sole owner. If the task is destroyed without running,
  // the promise breaks and get() throws; with this reference still held, get() would wait forever.
  sender.reset();
  try {
    return accent_json(receiver.get());
  } catch (const std::future_error&) {
    return common::err(std::string("receiving on a closed channel"));
  }
}

std::vector<dispatch::Row> preferences_rows() {
  using dispatch::Runs;
  using StatePtr = std::shared_ptr<state::AppState>;
  return {
      dispatch::row(
          "get_preferences", Runs::MainThread, [](StatePtr s) { return s->prefs->snapshot()->serialize(); },
          dispatch::state<state::AppState>()),
      dispatch::row(
          "update_preferences", Runs::MainThread,
          [](framework::App* app, StatePtr s, preferences::Preferences prefs) {
            update_preferences(*app, *s, std::move(prefs));
          },
          dispatch::app(), dispatch::state<state::AppState>(),
          dispatch::key_with("prefs", [](const nlohmann::json& v) { return preferences::Preferences::deserialize(v); })),
      dispatch::row("get_app_info", Runs::MainThread, [] { return app_info_json(); }),
      dispatch::row("get_system_accent", Runs::MainThread, [] { return get_system_accent(); }),
  };
}

}  // namespace commands
