/*
 * Hands out byte leases in ticket order. The counters change under one mutex, and both an
 * admission and a returned lease wake all waiters, since only the holder of the current ticket can
 * go on.
 */
#include "modules/augment/memory_budget.h"

namespace augment {

MemoryBudget::Lease& MemoryBudget::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.budget_ = nullptr;
  }
  return *this;
}

void MemoryBudget::Lease::release() {
  if (budget_ == nullptr) return;
  budget_->give_back(bytes_);
  budget_ = nullptr;
}

MemoryBudget::Lease MemoryBudget::admit(uint64_t bytes) {
  std::unique_lock lock(mu_);
  const uint64_t ticket = next_ticket_++;
  changed_.wait(lock, [&] {
    // The in_use_ <= capacity_ test guards the unsigned subtraction: with 150 bytes admitted on a
    // capacity of 100, 100 - 150 would wrap to a huge number.
    return serving_ == ticket && (in_use_ == 0 || (in_use_ <= capacity_ && bytes <= capacity_ - in_use_));
  });
  in_use_ += bytes;
  ++serving_;
  lock.unlock();
  // The next in line may fit as well.
  changed_.notify_all();
  return Lease(this, bytes);
}

void MemoryBudget::give_back(uint64_t bytes) {
  {
    std::lock_guard lock(mu_);
    in_use_ -= bytes;
  }
  changed_.notify_all();
}

uint64_t MemoryBudget::in_use() const {
  std::lock_guard lock(mu_);
  return in_use_;
}

uint64_t MemoryBudget::waiting() const {
  std::lock_guard lock(mu_);
  return next_ticket_ - serving_;
}

}  // namespace augment
