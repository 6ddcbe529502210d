/*
 * Checks the autostart entry: how the program's path is quoted for Exec, and how enabling,
 * disabling and reading the state act on the file. The fixture points HOME and XDG_CONFIG_HOME
 * into a temporary folder before each test, so for_current_user() resolves there and not in the
 * real settings. Tests that need a special entry or path build an Autostart by hand.
 */
#include "framework/plugins/autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/scoped_env.h"

namespace as = framework::autostart;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", dir_.path().string());
    env_.set("XDG_CONFIG_HOME", (dir_.path() / "config").string());
  }
  // Declared before env_, so it is destroyed after it.
  test_support::TempDir dir_{"pebblecove-autostart"};
  test_support::ScopedEnv env_;
};

// Escaping happens in two layers. A quote in the path first gets a backslash for the quoted
// argument, then that backslash is doubled for the entry file; a backslash in the path so ends up
// as four. A percent sign is doubled because Exec uses it for field codes.
TEST_F(AutostartTest, ExecValueQuotesAndEscapes) {
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/pebblecove", R"("/usr/bin/pebblecove")"},
      {"/opt/Pebble Cove/pebblecove", R"("/opt/Pebble Cove/pebblecove")"},
      {"/a\"b", R"("/a\\"b")"},
      {"/a$b`c", R"("/a\\$b\\`c")"},
      {"/a\\b", R"("/a\\\\b")"},
      {"/100%/x", R"("/100%%/x")"},
      {"/a\nb", R"("/a\nb")"},
  };
  for (const auto& c : cases) EXPECT_EQ(as::exec_value(c.path), c.exec) << c.path;
}

TEST_F(AutostartTest, EnableWritesEntryForOwnProgramWithoutArguments) {
  auto a = as::for_current_user();
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(a->entry, dir_.path() / "config/autostart/com.pebblecove.desktop.desktop");
  EXPECT_TRUE(a->exe.is_absolute());
  EXPECT_TRUE(fs::exists(a->exe));

  ASSERT_TRUE(a->is_enabled().ok());
  EXPECT_FALSE(*a->is_enabled());
  ASSERT_TRUE(a->enable().ok());
  EXPECT_TRUE(*a->is_enabled());
  std::string text = slurp(a->entry);
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=" + as::exec_value(a->exe.native()) + "\n"), std::string::npos) << text;
  // Enabling again rewrites the same entry.
  ASSERT_TRUE(a->enable().ok());
  EXPECT_EQ(slurp(a->entry), text);

  ASSERT_TRUE(a->disable().ok());
  EXPECT_FALSE(fs::exists(a->entry));
  EXPECT_FALSE(*a->is_enabled());
  EXPECT_TRUE(a->disable().ok());
}

TEST_F(AutostartTest, HiddenEntryCountsAsOff) {
  as::Autostart a{dir_.path() / "e.desktop", "/usr/bin/pebblecove"};
  for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    std::ofstream(a.entry) << "[Desktop Entry]\nType=Application\n" << line << "\n";
    EXPECT_FALSE(*a.is_enabled()) << line;
  }
  // Hidden counts in the [Desktop Entry] group; under another group it leaves the entry on.
  std::ofstream(a.entry) << "[Desktop Entry]\nType=Application\n[Other]\nHidden=true\n";
  EXPECT_TRUE(*a.is_enabled());
}

TEST_F(AutostartTest, EnableFailsWithTextWhenFolderCannotBeMade) {
  // A regular file stands where a folder is needed, so creating the path fails even for root, whom
  // permissions would not stop.
  std::ofstream(dir_.path() / "blocker") << "x";
  as::Autostart a{dir_.path() / "blocker" / "autostart" / "e.desktop", "/usr/bin/pebblecove"};
  auto r = a.enable();
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().message.empty());
  EXPECT_FALSE(fs::exists(a.entry));
}

}  // namespace
