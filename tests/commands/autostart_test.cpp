/*
 * Checks that sync_autostart creates or removes the autostart entry to match the wanted setting,
 * and that it writes and logs only on a change. The fixture keeps the entry inside a temporary
 * folder and captures the log, so the tests judge by the file and the logged lines.
 */
#include "commands/autostart.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {

class SyncAutostartTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_{"pebblecove-sync-autostart"};
  // Built from dir_, which must therefore stay declared above it: members are initialised in
  // declaration order.
  framework::autostart::Autostart plugin_{dir_.path() / "autostart" / "com.pebblecove.desktop.desktop",
                                          "/usr/bin/pebblecove"};
  test_support::LogCapture log_;
};

TEST_F(SyncAutostartTest, ChangesOnlyWhenStateDiffersAndLogsIt) {
  commands::sync_autostart(plugin_, false);
  EXPECT_TRUE(log_.messages().empty());
  commands::sync_autostart(plugin_, true);
  EXPECT_TRUE(fs::exists(plugin_.entry));
  auto stamp = fs::last_write_time(plugin_.entry);
  commands::sync_autostart(plugin_, true);  // already on: no write, no line
  EXPECT_EQ(fs::last_write_time(plugin_.entry), stamp);
  commands::sync_autostart(plugin_, false);
  EXPECT_FALSE(fs::exists(plugin_.entry));
  EXPECT_EQ(log_.messages(),
            (std::vector<std::string>{"autostart: launch-on-startup=true", "autostart: launch-on-startup=false"}));
}

TEST_F(SyncAutostartTest, FailureIsLoggedAsWarning) {
  // A plain file in the folder's place makes creating the entry fail whatever rights the user
  // running the test has.
  std::ofstream(dir_.path() / "autostart") << "a file where the folder should be";
  commands::sync_autostart(plugin_, true);
  auto lines = log_.messages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("autostart: failed to set launch-on-startup=true: ", 0), 0u) << lines[0];
  EXPECT_GT(lines[0].size(), std::string("autostart: failed to set launch-on-startup=true: ").size());
}

}  // namespace
