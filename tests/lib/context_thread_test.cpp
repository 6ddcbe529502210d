/*
 * Runs callables through run_on_big_stack and checks where they ran and how failure ends. A
 * callable returns an optional string: nullopt means success, while a string or a thrown exception
 * ends the process with code 101 and one line on stderr. The failing cases therefore run as death
 * tests, in a child process.
 */
#include "lib/context_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <thread>

namespace pl = pebblecove_lib;

namespace {

TEST(ContextThread, RunsOnItsOwnThreadWithEightMiBStack) {
  size_t stack = 0;
  std::thread::id where;
  // The lambda writes to locals by reference and they are read right after, so the call must not
  // return before the callable has finished.
  pl::run_on_big_stack([&] {
    pthread_attr_t attr;
    // A GNU extension that fills attr from the running thread, so the size read is the real one;
    // attr then has to be destroyed.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    where = std::this_thread::get_id();
    return std::nullopt;
  });
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_NE(where, std::this_thread::get_id());
}

TEST(ContextThreadDeathTest, FailureExitsWith101AndOneLine) {
  // "threadsafe" starts the test binary afresh for the child instead of only forking, which
  // matters as the code under test starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The return type is spelled out because a lambda that only throws would be deduced as void.
  EXPECT_EXIT(pl::run_on_big_stack([]() -> std::optional<std::string> { throw std::runtime_error("bad window"); }),
              ::testing::ExitedWithCode(101),
              "^the generated application context panicked during creation: bad window\n$");
  EXPECT_EXIT(pl::run_on_big_stack([] { return std::optional<std::string>("no assets"); }),
              ::testing::ExitedWithCode(101), "^the generated application context panicked during creation: no assets\n$");
}

}  // namespace
