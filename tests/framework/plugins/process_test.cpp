/*
 * Checks that the process can read its own arguments and replace itself with a fresh run of its
 * own executable.
 */
#include "framework/plugins/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(Process, OwnArgumentsAndReexecOfOwnExecutable) {
  auto args = framework::process::own_arguments();
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("pebblecove_tests"), std::string::npos);

  pid_t pid = fork();
  if (pid == 0) {
    // Re-run this test binary with a filter that matches nothing.
    auto r = framework::process::reexec({args[0], "--gtest_filter=NoSuchSuite.*"});
    // Only reached if reexec returned, so neither code can be mistaken for the new image's exit
    // status of 0.
    _exit(r.ok() ? 98 : 99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
