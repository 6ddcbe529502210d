#include <gtest/gtest.h>

#include <atomic>

#include "platform/click_counter.h"
#include "platform/worker_pool.h"

namespace {

TEST(ClickCounter, CountsOnlyCloseSameButtonPresses) {
  // 400 ms and 5 px, as GTK's defaults.
  struct Press {
    uint32_t t;
    double x, y;
    int button, want;
  } presses[] = {
      {1000, 10, 10, 1, 1}, {1300, 14, 6, 1, 2}, {1700, 14, 6, 1, 3},  // each within 400 ms of the last
      {2101, 14, 6, 1, 1},                                             // 401 ms later
      {2200, 20, 6, 1, 1},                                             // 6 px away
      {2300, 20, 6, 3, 1},                                             // another button
      {2400, 20, 6, 3, 2},
  };
  platform::ClickCounter counter;
  for (const auto& p : presses) EXPECT_EQ(counter.press(p.t, p.x, p.y, p.button, 400, 5), p.want) << p.t;
}

TEST(WorkerPool, SizeAndWork) {
  EXPECT_EQ(platform::dock_pool_size(0), 2u);
  EXPECT_EQ(platform::dock_pool_size(1), 2u);
  EXPECT_EQ(platform::dock_pool_size(6), 6u);
  EXPECT_EQ(platform::dock_pool_size(64), 8u);
  std::atomic<int> done{0};
  {
    platform::WorkerPool pool("pebblecove-test", 3);
    EXPECT_EQ(pool.threads(), 3u);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(pool.post([&] { done.fetch_add(1); }));
  }  // the pool finishes its queue before it stops
  EXPECT_EQ(done.load(), 100);
}

}  // namespace
