#pragma once
// TempTree with the log written to a file in it, so tests can read the lines.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/log.h"
#include "support/temp_tree.h"

namespace test_support {

class TempHome : public TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    common::log::Config c;
    c.folder = dir() / "logs";
    c.to_stdout = false;
    ASSERT_TRUE(common::log::init(c).ok());
  }
  void TearDown() override {
    common::log::shutdown();
    TempTree::TearDown();
  }

  const std::filesystem::path& root() const { return dir(); }
  std::string log_text() const { return read_file(dir() / "logs" / "pebblecove.log"); }
  bool logged(const std::string& text) const { return log_text().find(text) != std::string::npos; }
};

}  // namespace test_support
