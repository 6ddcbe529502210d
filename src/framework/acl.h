#pragma once
// The permission table: which framework and plug-in commands ("plugin:…")
// each window may call. The program's own commands are never checked.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace framework {

struct PermissionEntry {
  bool local = true;                 // only pages served from the embedded assets
  std::vector<std::string> windows;  // exact window labels
  std::vector<std::string> webviews;
  friend bool operator==(const PermissionEntry&, const PermissionEntry&) = default;
};

struct PermissionTable {
  std::map<std::string, std::vector<PermissionEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<PermissionEntry>, std::less<>> denied;
  bool app_command_check = false;
  friend bool operator==(const PermissionTable&, const PermissionTable&) = default;
};

inline constexpr std::string_view kPluginPrefix = "plugin:";

// Whether command may run for a page in window `label`; `local` tells whether
// the page comes from the embedded assets. Refusal: "Command {} not allowed by ACL".
common::Status<std::string> check_command(const PermissionTable& table, std::string_view command,
                                          std::string_view label, bool local);

}  // namespace framework
