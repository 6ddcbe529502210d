/*
 * Tests the budget that makes threads wait until the bytes they ask for are free. Asker runs one
 * request on its own thread and keeps the lease until told to stop, so a test can hold several
 * requests in known states. The tests watch the waiting count before they go on, because that is
 * what proves a request is queued. The last test replaces these fixed steps with a pool of
 * competing threads and checks the highest total seen.
 */
#include "modules/augment/memory_budget.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace augment {
namespace {

// A thread asking for `bytes`; it holds what it is given until told to let go.
class Asker {
 public:
  Asker(MemoryBudget& budget, uint64_t bytes)
      : thread_([this, &budget, bytes] {
          // The lease lives inside the thread function, so its bytes go back when the thread ends.
          MemoryBudget::Lease lease = budget.admit(bytes);
          admitted_ = true;
          while (!let_go_) std::this_thread::yield();
        }) {}
  ~Asker() { let_go_and_wait(); }
  bool admitted() const { return admitted_; }
  void let_go_and_wait() {
    // The flag must be set before the join, or the thread would spin forever. The joinable check
    // lets the destructor run after an explicit call.
    let_go_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Both flags are declared before the thread because members are initialised in that order, and
  // the thread uses them as soon as it starts.
  std::atomic<bool> admitted_{false};
  std::atomic<bool> let_go_{false};
  std::thread thread_;
};

void wait_until(const std::function<bool()>& done) {
  while (!done()) std::this_thread::yield();
}

TEST(MemoryBudget, WaitsUntilTheBytesFit) {
  MemoryBudget budget(100);
  MemoryBudget::Lease first = budget.admit(60);
  EXPECT_EQ(budget.in_use(), 60u);
  {
    // 60 + 60 is over 100, so this one has to wait for the release.
    Asker second(budget, 60);
    wait_until([&] { return budget.waiting() == 1; });
    EXPECT_FALSE(second.admitted());
    first.release();
    wait_until([&] { return second.admitted(); });
    EXPECT_EQ(budget.in_use(), 60u);
  }
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(MemoryBudget, ServesInTheOrderOfArrival) {
  // The small request behind the big one would fit, but does not overtake it.
  MemoryBudget budget(100);
  MemoryBudget::Lease held = budget.admit(60);
  Asker big(budget, 50);
  // Big must be queued before small is started, otherwise the order of arrival would be open. 60 +
  // 50 does not fit, 60 + 10 would.
  wait_until([&] { return budget.waiting() == 1; });
  Asker small(budget, 10);
  wait_until([&] { return budget.waiting() == 2; });
  EXPECT_FALSE(big.admitted());
  EXPECT_FALSE(small.admitted());
  held.release();
  wait_until([&] { return big.admitted() && small.admitted(); });
  EXPECT_EQ(budget.in_use(), 60u);
}

TEST(MemoryBudget, MoreThanTheWholeBudgetRunsAlone) {
  MemoryBudget budget(100);
  MemoryBudget::Lease held = budget.admit(1);
  // 500 can never fit into 100, so it is let in once nothing else is in use. While it runs, even a
  // single byte has to wait.
  Asker huge(budget, 500);
  wait_until([&] { return budget.waiting() == 1; });
  EXPECT_FALSE(huge.admitted());
  held.release();
  wait_until([&] { return huge.admitted(); });
  Asker small(budget, 1);
  wait_until([&] { return budget.waiting() == 1; });
  EXPECT_FALSE(small.admitted());
  huge.let_go_and_wait();
  wait_until([&] { return small.admitted(); });
}

TEST(MemoryBudget, APoolNeverHoldsMoreThanTheBudget) {
  MemoryBudget budget(1000);
  std::atomic<uint64_t> held{0}, most{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < 8; ++t) {
    pool.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Sizes run from 50 to 449, so eight threads can ask for more than 1000 together.
        const uint64_t bytes = 50 + static_cast<uint64_t>((t * 131 + i * 17) % 400);
        MemoryBudget::Lease lease = budget.admit(bytes);
        const uint64_t now = held += bytes;
        uint64_t seen = most.load();
        // Raises the maximum without a lock. A failed exchange loads the current value into seen,
        // and the loop ends once that is not smaller.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Subtracted while the lease is still held, so the test's own total never runs ahead of
        // what was granted.
        held -= bytes;
      }
    });
  }
  for (auto& t : pool) t.join();
  EXPECT_LE(most.load(), 1000u);
  EXPECT_EQ(budget.in_use(), 0u);
  EXPECT_EQ(budget.waiting(), 0u);
}

}  // namespace
}  // namespace augment
