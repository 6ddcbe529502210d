#pragma once
// The dock's workers: a fixed pool for dropped paths and duplicates (one
// thread per hardware thread, 2 to 8) and a detached thread per job. The
// pool's threads live as long as the spawner.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dock_ports.h"

namespace platform {

// Hardware threads, clamped to 2..8.
size_t dock_pool_size(unsigned hardware);

class ThreadSpawner : public Spawner {
 public:
  explicit ThreadSpawner(size_t threads = dock_pool_size(std::thread::hardware_concurrency()));
  ~ThreadSpawner() override;
  ThreadSpawner(const ThreadSpawner&) = delete;
  ThreadSpawner& operator=(const ThreadSpawner&) = delete;

  bool pool(Task task) override;
  bool thread(Task task) override;
  size_t pool_threads() const { return workers_.size(); }

 private:
  void run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace platform
