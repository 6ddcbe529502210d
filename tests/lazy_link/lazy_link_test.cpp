#include <dlfcn.h>
#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "lazy_link/fixture.h"

namespace {

bool fixture_loaded() {
  void* handle = dlopen("liblazy_link_fixture.so", RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Calls one function of the fixture; each kind passes its arguments a
// different way: integers (two on the stack), doubles (two on the stack),
// varargs with doubles (the vector count in al), an exception thrown back.
std::string call(int kind, int n) {
  switch (kind) {
    case 0:
      return std::to_string(lazy_fixture_sum(n, 1, 2, 3, 4, 5, 6, 7));
    case 1:
      return std::to_string(lazy_fixture_weigh(n, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 2));
    case 2: {
      char text[64];
      lazy_fixture_print(text, sizeof text, "%d %.2f %s %.1f %ld", n, 0.25, "x", -1.5, 1L << 40);
      return text;
    }
    default:
      try {
        lazy_fixture::parse("x" + std::to_string(n));
        return "no exception";
      } catch (const lazy_fixture::Error& e) {
        return e.what();
      }
  }
}

std::string expected(int kind, int n) {
  switch (kind) {
    case 0: return std::to_string(n + 168);
    case 1: return std::to_string((n + 165.0) * 2);
    case 2: return std::to_string(n) + " 0.25 x -1.5 1099511627776";
    default: return "not a number: x" + std::to_string(n);
  }
}

// Every test runs in a process of its own (CTest); run together, only the
// first can see the library not loaded yet.
bool g_called = false;

void expect_not_loaded_before_first_call() {
  if (!g_called) {
    EXPECT_FALSE(fixture_loaded());
  }
  g_called = true;
}

class FirstCall : public testing::TestWithParam<int> {};

TEST_P(FirstCall, LoadsTheLibraryAndPassesEverythingThrough) {
  expect_not_loaded_before_first_call();
  EXPECT_EQ(call(GetParam(), 7), expected(GetParam(), 7));
  EXPECT_TRUE(fixture_loaded());
  for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(call(kind, -3), expected(kind, -3)) << kind;
}

std::string kind_name(const testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"Integers", "Doubles", "Varargs", "Exception"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, FirstCall, testing::Values(0, 1, 2, 3), kind_name);

TEST(LazyLink, FirstCallsFromEightThreadsAtOnce) {
  expect_not_loaded_before_first_call();
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      got[t] = call(t % 4, t);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], expected(t % 4, t)) << t;
}

}  // namespace
