#pragma once
// Detached, named std::threads for the dock's workers, and the dock's
// worker pool, started with the first pool work.

#include <memory>
#include <mutex>

#include "platform/dock_ports.h"
#include "platform/worker_pool.h"

namespace platform::linux {

inline constexpr const char* kDockPoolThreadName = "pebblecove-dock-pool";

class ThreadSpawner : public Spawner {
 public:
  bool spawn(const std::string& name, Task work) override;
  bool pool(Task task) override;
  // The pool's thread count; 0 before it started.
  size_t pool_threads();

 private:
  std::mutex pool_mu_;
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace platform::linux
