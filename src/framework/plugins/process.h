#pragma once
// Process plug-in: restart the program in place.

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

// reexec with the original arguments.
common::Status<common::IoError> restart();

}  // namespace framework::process
