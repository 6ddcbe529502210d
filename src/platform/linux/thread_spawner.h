#pragma once
// Detached, named std::threads for the dock's workers.

#include "platform/dock_ports.h"

namespace platform::linux {

class ThreadSpawner : public Spawner {
 public:
  bool spawn(const std::string& name, Task work) override;
};

}  // namespace platform::linux
