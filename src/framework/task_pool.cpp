/*
 * Runs queued tasks on a fixed set of threads, taking them in the order they came. spawn adds to
 * queue_ and wakes one worker; mutex_ guards queue_ and stopping_. stop lets the workers empty the
 * queue before it joins them.
 */
#include "framework/task_pool.h"

#include <algorithm>
#include <atomic>

#include "common/thread.h"

namespace framework {
namespace {

std::mutex g_shared_mu;
std::atomic<TaskPool*> g_shared{nullptr};

}  // namespace

TaskPool::TaskPool(unsigned threads) {
  for (unsigned i = 0; i < std::max(1u, threads); ++i) {
    threads_.push_back(common::start_thread(kTaskThreadName, [this] { work(); }));
  }
}

TaskPool::~TaskPool() { stop(); }

void TaskPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    // A task may call stop() from a worker, and a thread cannot join itself.
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }
}

void TaskPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the lock, so a task may itself call spawn().
    task();
  }
}

TaskPool& TaskPool::shared() {
  if (TaskPool* pool = g_shared.load(std::memory_order_acquire)) return *pool;
  std::lock_guard lock(g_shared_mu);
  // Checked again under the lock: another thread may have made the pool since the first load.
  if (!g_shared.load(std::memory_order_relaxed)) {
    g_shared.store(new TaskPool(std::max(2u, common::usable_cores())), std::memory_order_release);
  }
  return *g_shared.load(std::memory_order_relaxed);
}

void TaskPool::stop_shared() {
  if (TaskPool* pool = g_shared.load(std::memory_order_acquire)) pool->stop();
}

}  // namespace framework
