/*
 * Runs one piece of work on a spawned thread and checks the thread's name, then that the closure
 * is destroyed afterwards. A weak pointer to a token held by the closure shows when that happens.
 */
#include "platform/linux/thread_spawner.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace {

TEST(ThreadSpawner, RunsTheWorkOnADetachedThreadWithTheNameCut) {
  platform::linux::ThreadSpawner spawner;
  std::mutex mu;
  std::condition_variable cv;
  std::string name;
  bool done = false;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  ASSERT_TRUE(spawner.spawn("pebblecove-native-preview", [&, token] {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    std::lock_guard lock(mu);
    name = buf;
    done = true;
    cv.notify_one();
  }));
  // From here the closure holds the remaining reference, so watch expires when the closure goes.
  token.reset();
  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
  // Linux keeps 16 bytes for a thread name with its terminator, so 15 characters remain.
  EXPECT_EQ(name, "pebblecove-nati");
  lock.unlock();
  // The work and what it holds go with the thread.
  for (int i = 0; i < 1000 && !watch.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(watch.expired());
}

}  // namespace
