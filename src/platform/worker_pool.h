#pragma once
// A fixed pool of named threads (the dock's for dropped paths and
// duplicates, the item jobs'): one thread per hardware thread, 2 to 8,
// living as long as the pool; it finishes its queue before it stops.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/thread.h"
#include "platform/dock_ports.h"

namespace platform {

// Hardware threads, clamped to 2..8.
size_t dock_pool_size(unsigned hardware);

class WorkerPool {
 public:
  explicit WorkerPool(std::string name, size_t threads = dock_pool_size(common::usable_cores()));
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False when the pool has no thread or is stopping.
  bool post(Task task);
  size_t threads() const { return workers_.size(); }

 private:
  void run();

  std::string name_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace platform
