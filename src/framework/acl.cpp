/*
 * Decides from the permission table whether a window may run a command. A denial that matches the
 * window and page origin beats any permission, and a command with no matching permission is
 * refused.
 */
#include "framework/acl.h"

#include <fmt/format.h>

#include <algorithm>

namespace framework {
namespace {

bool matches(const std::vector<PermissionEntry>& entries, std::string_view label, bool local) {
  return std::any_of(entries.begin(), entries.end(), [&](const PermissionEntry& e) {
    // An entry with local set skips pages from elsewhere; one without it covers both origins.
    return (local || !e.local) &&
           std::find(e.windows.begin(), e.windows.end(), label) != e.windows.end();
  });
}

}  // namespace

common::Status<std::string> check_command(const PermissionTable& table, std::string_view command,
                                          std::string_view label, bool local) {
  const bool plugin = command.substr(0, kPluginPrefix.size()) == kPluginPrefix;
  // Commands without the plug-in prefix pass unchecked unless the table asks for them to be
  // checked.
  if (!plugin && !table.app_command_check) return common::Unit{};
  auto refused = [&] { return common::err(fmt::format("Command {} not allowed by ACL", command)); };
  if (auto d = table.denied.find(command); d != table.denied.end() && matches(d->second, label, local)) {
    return refused();
  }
  auto a = table.allowed.find(command);
  if (a == table.allowed.end() || !matches(a->second, label, local)) return refused();
  return common::Unit{};
}

}  // namespace framework
