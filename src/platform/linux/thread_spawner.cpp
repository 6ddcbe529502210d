#include "platform/linux/thread_spawner.h"

#include <system_error>
#include <thread>

#include "common/thread_name.h"

namespace platform::linux {

bool ThreadSpawner::spawn(const std::string& name, Task work) {
  try {
    std::thread([name, work = std::move(work)]() mutable {
      common::name_current_thread(name);
      if (work) work();
      work = nullptr;  // the worker's state goes before the thread ends
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool ThreadSpawner::pool(Task task) {
  WorkerPool* pool;
  {
    std::lock_guard lock(pool_mu_);
    if (!pool_) pool_ = std::make_unique<WorkerPool>();
    pool = pool_.get();
  }
  return pool->post(std::move(task));
}

size_t ThreadSpawner::pool_threads() {
  std::lock_guard lock(pool_mu_);
  return pool_ ? pool_->threads() : 0;
}

}  // namespace platform::linux
