/*
 * The log is driven through its real files, with a clock that stands still so that lines and
 * rotated names can be compared exactly. The logger is shared by the whole process: a test places
 * an existing file first if it needs one, then calls `start()`, and `TearDown` shuts the logger
 * down before the next test. Small size limits force rotations after a line or two.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/uuid.h"
#include "common/log.h"

namespace fs = std::filesystem;
namespace lg = common::log;
using namespace std::chrono;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test processes running side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("pebblecove-log-test-" + common::uuid_v4());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The logger is stopped before its folder is deleted, so it no longer works on files in there.
    lg::shutdown();
    fs::remove_all(dir_);
  }
  // 2025-03-01 08:15:42 UTC
  static system_clock::time_point fixed() { return system_clock::time_point(seconds(1740816942)); }
  void start(uint64_t max = lg::kMaxFileSize) {
    lg::Config c;
    c.folder = dir_ / "logs";
    c.max_file_size = max;
    c.to_stdout = false;
    c.clock = fixed;
    ASSERT_TRUE(lg::init(c).ok());
  }
  fs::path log_file() const { return dir_ / "logs" / "pebblecove.log"; }
  fs::path rotated() const { return dir_ / "logs" / "pebblecove_2025-03-01_08-15-42.log"; }
  void make_file(uint64_t size) {
    fs::create_directories(log_file().parent_path());
    // The temporary stream creates the file and closes it at the end of the statement;
    // `resize_file` then sets the size without megabytes being written. This has to happen before
    // `start()`, because the size is examined during `init`.
    std::ofstream(log_file()) << "";
    fs::resize_file(log_file(), size);
  }

  fs::path dir_;
};

TEST_F(LogTest, LineFormatAndRotatedName) {
  EXPECT_EQ(lg::format_line(lg::Level::Info, "pebblecove_lib", fixed(), "persister: drained pending writes on exit"),
            "[2025-03-01][08:15:42][pebblecove_lib][INFO] persister: drained pending writes on exit\n");
  EXPECT_EQ(lg::format_line(lg::Level::Warn, "t", system_clock::time_point(seconds(0)), "m"),
            "[1970-01-01][00:00:00][t][WARN] m\n");
  EXPECT_EQ(lg::rotated_file_name("pebblecove", fixed()), "pebblecove_2025-03-01_08-15-42.log");
}

TEST_F(LogTest, WritesInfoAndAboveOnly) {
  start();
  lg::info("pebblecove_lib::modules::persistence", "saved {}", 3);
  lg::debug("pebblecove_lib", "hidden");
  lg::write(lg::Level::Trace, "pebblecove_lib", "hidden too");
  lg::error("pebblecove_lib::commands", "bad");
  // The file is read while the logger is still running, so a line must have reached it by the time
  // the logging call returns.
  EXPECT_EQ(read_file(log_file()),
            "[2025-03-01][08:15:42][pebblecove_lib::modules::persistence][INFO] saved 3\n"
            "[2025-03-01][08:15:42][pebblecove_lib::commands][ERROR] bad\n");
}

TEST_F(LogTest, FullFileAtStartIsRotatedBeforeFirstLine) {
  make_file(lg::kMaxFileSize);
  start();
  // Reaching the limit exactly is already enough: the rotated file exists before any line is
  // logged.
  EXPECT_EQ(fs::file_size(rotated()), lg::kMaxFileSize);
  lg::info("t", "x");
  EXPECT_EQ(read_file(log_file()), "[2025-03-01][08:15:42][t][INFO] x\n");
}

TEST_F(LogTest, OneByteShortRotatesOnlyWhenALineWouldPassTheLimit) {
  make_file(lg::kMaxFileSize - 1);
  start();
  EXPECT_FALSE(fs::exists(rotated()));
  // One byte below the limit, the file survives the start. This 34-byte line would pass the limit,
  // so the old file is moved away first and the line begins a new one, never split across the two.
  lg::info("t", "x");
  EXPECT_EQ(fs::file_size(rotated()), lg::kMaxFileSize - 1);
  EXPECT_EQ(fs::file_size(log_file()), 34u);
}

TEST_F(LogTest, TwoRotationsInOneSecondKeepBoth) {
  start(40);
  lg::info("t", "first line that fills");  // 54 bytes: written whole into the empty file
  lg::info("t", "second");                  // rotates: first -> dated name
  lg::info("t", "third");                   // rotates again in the same second
  // With a limit of 40, the 39 bytes of `second` do not fit behind the first 54, nor the 38 of
  // `third` behind `second`. The clock stands still, so both rotations want the same dated name;
  // the file already holding it moves on to `.bak`.
  EXPECT_EQ(read_file(fs::path(rotated().string() + ".bak")),
            "[2025-03-01][08:15:42][t][INFO] first line that fills\n");
  EXPECT_EQ(read_file(rotated()), "[2025-03-01][08:15:42][t][INFO] second\n");
  EXPECT_EQ(read_file(log_file()), "[2025-03-01][08:15:42][t][INFO] third\n");
}

}  // namespace

// The log names the user's files: the folder and every file, also the
// rotated ones and a file an earlier version left readable, are theirs only.
TEST_F(LogTest, FolderAndFilesAreTheUsersOnlyThroughRotations) {
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  make_file(0);
  // Modes are set explicitly because those of newly created files depend on the umask. This gives
  // 0755 for the folder and 0644 for the file.
  fs::permissions(log_file().parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(log_file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
  start(40);
  EXPECT_EQ(mode(log_file().parent_path()), fs::perms::owner_all);
  // The file that began as 0644 takes this line and ends up as `.bak` after two rotations, so the
  // loop below checks its tightened mode as well as the files created later.
  lg::info("t", "first line that fills");
  lg::info("t", "second");
  lg::info("t", "third");
  const auto owner_rw = fs::perms::owner_read | fs::perms::owner_write;
  for (const fs::path& p : {log_file(), rotated(), fs::path(rotated().string() + ".bak")}) {
    EXPECT_EQ(mode(p), owner_rw) << p;
  }
  // A fresh folder is made private too.
  lg::shutdown();
  fs::remove_all(dir_ / "logs");
  start();
  lg::info("t", "x");
  EXPECT_EQ(mode(log_file().parent_path()), fs::perms::owner_all);
  EXPECT_EQ(mode(log_file()), owner_rw);
}
