/*
 * Runs tasks on a fixed set of threads fed from one queue, first in, first out. post adds a task
 * under mu_ and wakes one worker, which calls it with the lock released; the destructor wakes them
 * all and joins them.
 */
#include "platform/worker_pool.h"

#include <algorithm>
#include <system_error>

#include "common/thread.h"

namespace platform {

size_t dock_pool_size(unsigned hardware) { return std::clamp<size_t>(hardware, 2, 8); }

WorkerPool::WorkerPool(std::string name, size_t threads) : name_(std::move(name)) {
  for (size_t i = 0; i < threads; ++i) {
    try {
      workers_.push_back(common::start_thread(name_, [this] { run(); }));
    } catch (const std::system_error&) {
      // The pool goes on with the threads it got; with none, post refuses tasks.
      break;
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& w : workers_) w.join();
}

bool WorkerPool::post(Task task) {
  if (workers_.empty()) return false;
  {
    std::lock_guard lock(mu_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
  return true;
}

void WorkerPool::run() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Empty after the wait means stopping.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    if (task) task();
  }
}

}  // namespace platform
