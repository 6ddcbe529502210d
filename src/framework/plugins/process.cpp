/*
 * Restarts the program with execv, which keeps the process id and runs no destructors. A restart
 * can also be left in g_restart, guarded by g_restart_mu, until take_restart_request collects it.
 */
#include "framework/plugins/process.h"

#include <unistd.h>

#include <mutex>
#include <utility>

#include "common/file.h"

namespace framework::process {

std::vector<std::string> own_arguments() {
  const std::string all = common::read_file("/proc/self/cmdline").value_or({});
  std::vector<std::string> args;
  size_t start = 0;
  // Each argument ends in a NUL, so "a\0\0b\0" gives a, an empty argument and b.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

namespace {

std::mutex g_restart_mu;
std::optional<Relaunch> g_restart;

}  // namespace

common::Status<common::IoError> reexec(const std::filesystem::path& executable, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // argv borrows its strings from args. execv comes back only on failure, with errno set.
  execv(executable.c_str(), argv.data());
  return common::err(common::IoError::last());
}

// The link leads to the running file even after that file was renamed or deleted.
common::Status<common::IoError> reexec(const std::vector<std::string>& args) { return reexec("/proc/self/exe", args); }

void request_restart(Relaunch relaunch) {
  std::lock_guard lock(g_restart_mu);
  g_restart = std::move(relaunch);
}

std::optional<Relaunch> take_restart_request() {
  std::lock_guard lock(g_restart_mu);
  // Moving alone would leave the optional set, and a second call would see a request again.
  return std::exchange(g_restart, std::nullopt);
}

common::Status<common::IoError> restart() { return reexec(own_arguments()); }

}  // namespace framework::process
