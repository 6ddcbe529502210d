#pragma once
// A fixed pool of worker threads for asynchronous commands.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace framework {

inline constexpr const char* kTaskThreadName = "pebblecove-task";

class TaskPool {
 public:
  explicit TaskPool(unsigned threads);
  ~TaskPool();  // stop()
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues a task; once the pool has stopped the task is dropped.
  void spawn(std::function<void()> task);

  // Runs what is queued, then joins the threads. Idempotent.
  void stop();

  // The process-wide pool of the asynchronous runtime. It is never
  // destroyed: a forked child that calls exit() would otherwise wait for
  // threads it does not have. The program stops it on its way out.
  static TaskPool& shared();
  // stop() on the shared pool, when it was ever made.
  static void stop_shared();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace framework
