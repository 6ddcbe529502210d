#pragma once
// Waits for another thread's work: polls `done` until it holds or a generous
// deadline (which only a hang reaches) passes. Synchronises; measures nothing.

#include <chrono>
#include <thread>

namespace test_support {

template <class Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace test_support
