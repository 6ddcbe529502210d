/*
 * Fires tray menu events by id and counts in a map which action ran, so an id wired to the wrong
 * action, or to two, shows up as a wrong key or count.
 */
#include "modules/tray/menu.h"

#include <gtest/gtest.h>

#include <map>

#include "support/log_capture.h"

namespace {

TEST(TrayMenu, EachIdRunsItsOwnActionAndLogsTheClick) {
  std::map<std::string, int> runs;
  auto count = [&](const char* name) { return [&runs, name] { ++runs[name]; }; };
  tray::Actions actions{count("open_settings"), count("show_dock"), count("hide_dock"), count("toggle_pause"),
                        count("quit")};
  test_support::LogCapture log;
  for (const auto& e : tray::kMenu) {
    if (!e.id) continue;
    runs.clear();
    tray::on_tray_menu_event(actions, e.id);
    EXPECT_EQ(runs, (std::map<std::string, int>{{e.id, 1}})) << e.id;
  }
  runs.clear();
  tray::on_tray_menu_event(actions, "some_other_menu\"item");
  tray::on_tray_menu_event(tray::Actions{}, "quit");  // no action wired: nothing happens
  EXPECT_TRUE(runs.empty());
  auto lines = log.messages();
  // Each event logs one line, handled or not: five menu ids, the unknown id and the unwired quit
  // make 5 + 1 + 1 = 7, so index 5 is the unknown id.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "tray: on_menu_event id=\"open_settings\"");
  EXPECT_EQ(lines[5], "tray: on_menu_event id=\"some_other_menu\\\"item\"");
}


}  // namespace
