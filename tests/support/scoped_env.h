/*
 * Both classes clean up in their destructors, so a test that leaves early through a failed
 * assertion still gets its folder deleted and its variables put back.
 */
#pragma once
// Test helpers: a temporary folder removed at the end, and environment
// variables restored at the end.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/uuid.h"

namespace test_support {

class TempDir {
 public:
  explicit TempDir(const std::string& tag = "pebblecove-test")
      : path_(std::filesystem::temp_directory_path() / (tag + "-" + common::uuid_v4())) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With an error code a failed removal is ignored; the throwing overload would end the program,
    // as destructors are noexcept.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  ~ScopedEnv() {
    for (auto& [name, old] : saved_) {
      if (old) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::string& value) {
    save(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    save(name);
    unsetenv(name.c_str());
  }

 private:
  void save(const std::string& name) {
    // Only the first change of a name is recorded: after set("A", "1") and set("A", "2") the
    // destructor must bring back the value from before both, not "1".
    if (saved_.count(name)) return;
    const char* v = std::getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace test_support
