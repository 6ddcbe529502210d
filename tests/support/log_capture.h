#pragma once
// Sends the process-wide log to a file in a temporary folder for one test.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "support/scoped_env.h"

namespace test_support {

class LogCapture {
 public:
  explicit LogCapture(common::log::Level level = common::log::Level::Info) {
    common::log::Config c;
    c.level = level;
    c.folder = dir_.path();
    c.to_stdout = false;
    EXPECT_TRUE(common::log::init(c).ok());
  }
  ~LogCapture() { common::log::shutdown(); }

  // The lines logged so far, whole.
  std::vector<std::string> lines() const {
    std::ifstream in(dir_.path() / "pebblecove.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The messages logged so far (the text after "] ").
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
      auto at = line.find("] ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return out;
  }
  bool contains(const std::string& message) const {
    for (const auto& m : messages()) {
      if (m == message) return true;
    }
    return false;
  }
  std::string all() const {
    std::string s;
    for (const auto& m : messages()) s += m + "\n";
    return s;
  }

 private:
  TempDir dir_{"pebblecove-logcap"};
};

}  // namespace test_support
