#pragma once
// Runs a check in a child process whose address space may grow by only a
// given amount: code that reads a whole large file into memory fails there
// (an allocation fails and the child ends) instead of passing slowly.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>

namespace test_support {

// Whether the address space has no fixed reservation that a limit would
// trip over (a sanitizer's shadow memory).
inline bool address_space_limits_work() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#else
  return true;
#endif
}

// `check()` in a forked child limited to its current address space plus
// `extra` bytes: true when it returned true there.
inline bool within_address_space(uint64_t extra, const std::function<bool()>& check) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const uint64_t limit = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + extra;
    rlimit r{limit, limit};
    if (setrlimit(RLIMIT_AS, &r) != 0) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace test_support
