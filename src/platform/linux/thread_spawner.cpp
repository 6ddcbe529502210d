/*
 * Hands named work to threads of its own and pool tasks to one shared, lazily made pool.
 */
#include "platform/linux/thread_spawner.h"

#include "common/thread.h"

namespace platform::linux {

bool ThreadSpawner::spawn(const std::string& name, Task work) { return common::spawn_thread(name, std::move(work)); }

bool ThreadSpawner::pool(Task task) {
  WorkerPool* pool;
  {
    std::lock_guard lock(pool_mu_);
    if (!pool_) pool_ = std::make_unique<WorkerPool>(kDockPoolThreadName);
    // The pointer stays good after unlocking because pool_ is never replaced once set.
    pool = pool_.get();
  }
  return pool->post(std::move(task));
}

size_t ThreadSpawner::pool_threads() {
  std::lock_guard lock(pool_mu_);
  return pool_ ? pool_->threads() : 0;
}

}  // namespace platform::linux
