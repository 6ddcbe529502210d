#pragma once
// A private HOME with its XDG folders under a fresh temporary folder, and
// the log written to a file there so tests can read the lines.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/uuid.h"
#include "framework/plugins/log.h"

namespace test_support {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("pebblecove-test-" + common::uuid_v4());
    std::filesystem::create_directories(root_ / "home");
    set("HOME", root_ / "home");
    set("XDG_DATA_HOME", root_ / "data");
    set("XDG_STATE_HOME", root_ / "state");
    set("XDG_CONFIG_HOME", root_ / "config");
    set("XDG_RUNTIME_DIR", root_ / "run");
    set("TMPDIR", root_ / "tmp");
    std::filesystem::create_directories(root_ / "tmp");
    framework::log::Config c;
    c.folder = root_ / "logs";
    c.to_stdout = false;
    ASSERT_TRUE(framework::log::init(c).ok());
  }
  void TearDown() override {
    framework::log::shutdown();
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& root() const { return root_; }
  std::string log_text() const { return read_file(root_ / "logs" / "pebblecove.log"); }
  bool logged(const std::string& text) const { return log_text().find(text) != std::string::npos; }

 private:
  void set(const char* name, const std::filesystem::path& value) {
    const char* old = getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }

  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace test_support
