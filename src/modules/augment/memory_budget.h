#pragma once
// Admission by memory: work that needs a known number of bytes waits until
// they fit beside what is already admitted, so a pool of threads never
// holds more at once than the budget. Requests are served in the order they
// arrive: a large one is not overtaken by the small ones behind it. A
// request larger than the whole budget is admitted once nothing else is.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace augment {

class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t capacity_bytes) : capacity_(capacity_bytes) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // The admitted bytes, given back when the lease is dropped.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { release(); }
    uint64_t bytes() const { return budget_ ? bytes_ : 0; }
    void release();

   private:
    friend class MemoryBudget;
    Lease(MemoryBudget* budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    MemoryBudget* budget_ = nullptr;
    uint64_t bytes_ = 0;
  };

  // Blocks until `bytes` are admitted.
  Lease admit(uint64_t bytes);

  uint64_t capacity() const { return capacity_; }
  // For tests and benchmarks: bytes admitted now, and calls still waiting.
  uint64_t in_use() const;
  uint64_t waiting() const;

 private:
  void give_back(uint64_t bytes);

  const uint64_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  uint64_t in_use_ = 0;
  uint64_t next_ticket_ = 0;  // handed to the next caller
  uint64_t serving_ = 0;      // the ticket whose turn it is
};

}  // namespace augment
