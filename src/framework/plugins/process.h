#pragma once
// Process plug-in: restart the program in place.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/sys_error.h"

namespace framework::process {

// The arguments this process was started with (/proc/self/cmdline).
std::vector<std::string> own_arguments();

// Replaces this process with a fresh run of its own executable and
// `args`; returns only when that fails.
common::Status<common::IoError> reexec(const std::vector<std::string>& args);
// The same with another executable (a newly installed one).
common::Status<common::IoError> reexec(const std::filesystem::path& executable, const std::vector<std::string>& args);

// A restart the exit path carries out once the application has ended.
struct Relaunch {
  std::filesystem::path executable;
  std::vector<std::string> args;
};
// Any thread; a later request replaces an earlier one.
void request_restart(Relaunch relaunch);
// The exit path: the request, if any, taken out.
std::optional<Relaunch> take_restart_request();

// reexec with the original arguments.
common::Status<common::IoError> restart();

}  // namespace framework::process
