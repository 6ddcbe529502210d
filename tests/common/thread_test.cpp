/*
 * Checks that each way of starting a thread applies its name, and that the core count follows the
 * calling thread's affinity.
 */
#include "common/thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <future>
#include <memory>
#include <string>

namespace {

std::string own_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(Thread, EveryKindOfStartNamesTheThreadCutTo15Characters) {
  std::string joined, detached, stacked;
  common::start_thread("pebblecove-item-job", [&] { joined = own_name(); }).join();

  // Shared with the thread: it may still be leaving set_value when the test ends.
  auto seen = std::make_shared<std::promise<std::string>>();
  auto answer = seen->get_future();
  ASSERT_TRUE(common::spawn_thread("pebblecove-sweeper", [seen] { seen->set_value(own_name()); }));
  detached = answer.get();

  // Zero stays in place if the attributes cannot be read, so the size check fails instead of being
  // skipped. The callback writes to locals that are read right afterwards, so `run_on_stack` must
  // not return before it is done.
  size_t stack = 0;
  ASSERT_TRUE(common::run_on_stack("pebblecove-ctx", 8u << 20, [&] {
    stacked = own_name();
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
  }));

  EXPECT_EQ(joined, "pebblecove-item");
  EXPECT_EQ(detached, "pebblecove-swee");
  EXPECT_EQ(stacked, "pebblecove-ctx");
  EXPECT_GE(stack, size_t{8u << 20});
}

// The count follows what the thread may run on, not the machine.
TEST(Thread, UsableCoresAreTheOnesTheAffinityAllows) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(common::usable_cores(), static_cast<unsigned>(CPU_COUNT(&all)));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  unsigned pinned = 0;
  // Affinity set with pid 0 applies to the calling thread alone, so the pinning is done on a
  // separate thread and the test's own mask stays as it was. `pinned` remains 0 if the call is
  // refused. The count must be taken afresh here, not remembered from the earlier call.
  common::start_thread("pebblecove-pin", [&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) == 0) pinned = common::usable_cores();
  }).join();
  EXPECT_EQ(pinned, 1u);
}

}  // namespace
