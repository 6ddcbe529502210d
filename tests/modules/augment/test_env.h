#pragma once
// The shared temporary tree (HOME, XDG folders, TMPDIR, an empty staging
// root) with the helpers the augmentation tests use.

#include <filesystem>
#include <string>

#include "support/temp_tree.h"

namespace augment::testing {

class TempEnvTest : public test_support::TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    root_ = dir();
  }

  static std::filesystem::path staging() { return test_support::staging_root(); }
  std::filesystem::path work(const std::string& name) const { return root_ / name; }

  // Folders directly under the staging root.
  static size_t staged_folders() {
    size_t n = 0;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(staging(), ec)) n += e.is_directory() ? 1 : 0;
    return n;
  }

  static void write(const std::filesystem::path& path, const std::string& bytes) { write_file(path, bytes); }
  static std::string read(const std::filesystem::path& path) { return read_file(path); }

  std::filesystem::path root_;
};

}  // namespace augment::testing
