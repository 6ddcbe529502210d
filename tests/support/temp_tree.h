#pragma once
// A test fixture with its own temporary folder tree: HOME, the XDG folders
// and TMPDIR point into it, and the process-wide staging root (set once for
// the test program, under its own temporary folder) starts empty.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace test_support {

// The staging root of the test program.
const std::filesystem::path& staging_root();

class TempTree : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& dir() const { return dir_; }

  static void write_file(const std::filesystem::path& p, const std::string& bytes);
  static std::string read_file(const std::filesystem::path& p);
  // Names of the entries of a folder, sorted.
  static std::vector<std::string> entries(const std::filesystem::path& folder);

 private:
  std::filesystem::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

}  // namespace test_support
