// Preferences, application info, accent and history through the
// dispatcher: update_preferences' effects in their order.

#include <filesystem>

#include "command_fixture.h"
#include "commands/dock_notify.h"
#include "commands/preferences.h"
#include "framework/plugins/autostart.h"

namespace command_test {
namespace {

using Names = std::vector<std::string>;

// The dock, the icon callback and the autostart entry are all in place here, so each effect of
// update_preferences leaves either an event or a file to look at.
class PreferencesCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    attach_dock();
    // The callback draws nothing and only adds "icons" to the event list, which puts the redraw in
    // order with the real events.
    app.manage(std::make_shared<commands::ThemeIcons>(commands::ThemeIcons{[this] { events.emplace_back("icons", nullptr); }}));
    auto plugin = framework::autostart::for_current_user();
    ASSERT_TRUE(plugin.ok());
    // Kept in the fixture as well, so that a test can look for the entry file on disk.
    autostart = std::make_shared<framework::autostart::Autostart>(*plugin);
    app.manage(autostart);
  }

  json current() { return json(*call("get_preferences")); }

  // Sends the preferences back with one edit; the events it caused.
  Names send(const std::function<void(json&)>& edit) {
    // The whole object goes back with one field changed, because the command does not accept a
    // partial one: a missing section is refused.
    json prefs = current();
    edit(prefs);
    EXPECT_EQ(text_of("update_preferences", {{"prefs", prefs}}), "null");
    // Taking the names empties the list, so each send reports only its own events.
    return take_event_names();
  }

  std::shared_ptr<framework::autostart::Autostart> autostart;
};

TEST_F(PreferencesCommands, EffectsRunInOrderAndOnlyWhatChangedIsApplied) {
  const Names always{"preferences-changed", "dock", "dock"};
  EXPECT_EQ(send([](json&) {}), always) << "an unchanged object still emits and redraws the dock";
  EXPECT_EQ(state->persister->pending_count(), 1u) << "and still queues the save";

  // The icons come after the windows are told and before the dock is redrawn, and only when the
  // theme changes. Reduced motion sits in the same section but leaves them alone.
  EXPECT_EQ(send([](json& p) { p["general"]["theme"] = "dark"; }), (Names{"preferences-changed", "icons", "dock", "dock"}));
  EXPECT_EQ(state->prefs->snapshot()->general.theme, preferences::ThemeMode::Dark);
  EXPECT_EQ(send([](json& p) { p["general"]["reducedMotion"] = true; }), always) << "the theme is left alone";

  // No entry file exists at first, so the one found after the update was made by it.
  EXPECT_FALSE(std::filesystem::exists(autostart->entry));
  EXPECT_EQ(send([](json& p) { p["general"]["launchOnStartup"] = true; }), always);
  EXPECT_TRUE(std::filesystem::exists(autostart->entry)) << "launch at login follows";
  EXPECT_TRUE(logged("autostart: launch-on-startup=true"));

  // A save is only queued by the command; the file is read after the queue has been written out.
  state->persister->flush_now();
  auto stored = json::parse(read_file(data_dir() / "preferences.json"));
  EXPECT_EQ(stored["payload"]["data"]["general"]["launchOnStartup"], true);
  EXPECT_EQ(stored["payload"]["schemaVersion"], 1);
}

TEST_F(PreferencesCommands, TheEventCarriesTheNewObjectBeforeItIsStored) {
  std::string theme_seen;
  // The listener runs while the event is being sent, so the snapshot it reads is the state at that
  // moment. The payload says light and the stored theme is still another one, giving
  // "light/other".
  app.listen("preferences-changed", [&](const ordered_json& payload) {
    theme_seen = payload["general"]["theme"].get<std::string>() + "/" +
                 std::string(state->prefs->snapshot()->general.theme == preferences::ThemeMode::Light ? "light" : "other");
  });
  send([](json& p) { p["general"]["theme"] = "light"; });
  EXPECT_EQ(theme_seen, "light/other") << "windows hear of it before the swap";
  auto answer = call("get_preferences");
  ASSERT_TRUE(answer.ok());
  // Comparing dumped text also checks the order of the keys, which a comparison of parsed objects
  // could miss.
  EXPECT_EQ(answer->dump(), state->prefs->snapshot()->serialize().dump()) << "sections in their order";
}

TEST_F(PreferencesCommands, ABadObjectChangesNothing) {
  json prefs = current();
  // One missing section makes the whole object invalid. The refusal comes before the first effect,
  // so there is no event and no queued save.
  prefs.erase("general");
  auto refused = call("update_preferences", {{"prefs", prefs}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("invalid args `prefs` for command `update_preferences`: ", 0), 0u) << refused.error();
  EXPECT_TRUE(take_event_names().empty());
  EXPECT_EQ(state->persister->pending_count(), 0u);
}

TEST_F(PreferencesCommands, AppInfoAndTheAccentFallback) {
  EXPECT_EQ(text_of("get_app_info"), R"({"version":"0.3.1","platform":"linux"})");
  EXPECT_EQ(text_of("get_system_accent"), R"({"r":10,"g":132,"b":255})") << "no display, no accent";
}

TEST_F(PreferencesCommands, HistoryNewestFirstAndClearQueuesTheEmptyList) {
  // The history is already empty here, and clearing it queues a save all the same.
  EXPECT_EQ(text_of("clear_notification_history"), "null");
  EXPECT_EQ(state->persister->pending_count(), 1u) << "an empty history is still saved";
  // Notices go straight through the announcer. Each one sends two events and adds one history
  // entry, and the later one is listed first.
  commands::announcer(app).notice(notices::Notice::info("First", "one"));
  commands::announcer(app).notice(notices::Notice::warn("Second", "two"));
  auto history = call("get_notification_history");
  ASSERT_TRUE(history.ok());
  ASSERT_EQ(history->size(), 2u);
  EXPECT_EQ((*history)[0]["title"], "Second");
  EXPECT_EQ((*history)[0]["kind"], "warn");
  EXPECT_EQ(take_event_names(), (Names{"dock-notify", "notification-added", "dock-notify", "notification-added"}));
  EXPECT_EQ(text_of("clear_notification_history"), "null");
  EXPECT_EQ(text_of("get_notification_history"), "[]");
  EXPECT_TRUE(take_event_names().empty()) << "clearing sends no event";
  state->persister->flush_now();
  // The cleared history is stored as an empty array, not as null or a missing field.
  EXPECT_EQ(json::parse(read_file(data_dir() / "notifications.json"))["payload"]["data"], json::array());
}

// The comparison needs only two preference objects, so this test runs without the command fixture.
// Each copy differs from the defaults in one field, which ties the answer to that field.
TEST(PreferencesChange, EngineCountsTheActivationSettingsAndTheToggleHotkey) {
  const auto base = preferences::Preferences::defaults();
  auto hotkey = base;
  hotkey.drop_zone.toggle_hotkey = "ControlLeft+KeyD";
  auto alignment = base;
  alignment.drop_zone.edge_alignment = preferences::EdgeAlignment::Start;
  auto side = base;
  side.drop_zone.edge_side = preferences::ScreenEdge::Top;
  EXPECT_TRUE(commands::compare_preferences(base, hotkey).engine);
  EXPECT_TRUE(commands::compare_preferences(base, alignment).engine);
  EXPECT_FALSE(commands::compare_preferences(base, side).engine) << "the dock's side is not the engine's";
  // Equal objects ask for nothing, so the engine is not touched by an unchanged save.
  EXPECT_FALSE(commands::compare_preferences(base, base).engine);
}

}  // namespace
}  // namespace command_test
