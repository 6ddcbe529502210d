#include "framework/task_pool.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "common/thread.h"

namespace {

TEST(TaskPool, RunsWhatIsQueuedBeforeItStops) {
  std::atomic<int> done{0};
  framework::TaskPool pool(2);
  for (int i = 0; i < 50; ++i) pool.spawn([&] { ++done; });
  pool.stop();
  EXPECT_EQ(done.load(), 50);
  pool.spawn([&] { ++done; });  // dropped once stopped
  pool.stop();
  EXPECT_EQ(done.load(), 50);
}

// A forked child that ends with exit() runs the static destructors, as the
// watcher process of GLib's test bus does; the shared pool's threads are
// not in the child, so nothing may wait for them there.
TEST(TaskPool, AForkedChildEndingWithExitIsNotHeldByTheSharedPool) {
  // Every worker of the shared pool waits in a task while the process
  // forks, so no thread is inside the allocator then (a leak check at the
  // child's exit would wait for the allocator's lock).
  const unsigned workers = std::max(2u, common::usable_cores());
  std::atomic<unsigned> arrived{0};
  std::promise<void> all_arrived;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (unsigned i = 0; i < workers; ++i) {
    framework::TaskPool::shared().spawn([&, released] {
      if (++arrived == workers) all_arrived.set_value();
      released.wait();
    });
  }
  all_arrived.get_future().wait();

  pid_t pid = fork();
  if (pid == 0) std::exit(0);
  ASSERT_GT(pid, 0);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 500 && done == 0; ++i) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  release.set_value();
  EXPECT_EQ(done, pid) << "the child still waited after 5 s";
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
