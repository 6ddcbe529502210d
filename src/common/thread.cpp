#include "common/thread.h"

#include <system_error>

#include "common/thread_name.h"

namespace common {

std::thread start_thread(std::string name, std::function<void()> work) {
  return std::thread([name = std::move(name), work = std::move(work)]() mutable {
    name_current_thread(name);
    if (work) work();
    work = nullptr;  // the work's state goes before the thread ends
  });
}

bool spawn_thread(std::string name, std::function<void()> work) {
  try {
    start_thread(std::move(name), std::move(work)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace common
