/*
 * Keeps senders by hook id, and the sentinel's flags, each behind its object's mutex: add stores a
 * sender, send passes events through it, and remove or die destroys it.
 */
#include "platform/fake/activation_ports.h"

namespace platform::fake {

void FakeMonitors::add(uint64_t id, InputChannel::Sender sender, ScreenPoint origin) {
  std::lock_guard lock(mu_);
  senders_[id] = std::move(sender);
  last_origin = origin;
}

void FakeMonitors::remove(uint64_t id) {
  std::lock_guard lock(mu_);
  senders_.erase(id);
  // Recorded even when the id had no sender left, as after die.
  removed.push_back(id);
}

bool FakeMonitors::send(uint64_t id, const InputEvent& event) {
  std::lock_guard lock(mu_);
  auto it = senders_.find(id);
  // Sent with the lock held, so remove cannot destroy the sender midway.
  return it != senders_.end() && it->second.try_send(event);
}

void FakeMonitors::die(uint64_t id) {
  std::lock_guard lock(mu_);
  senders_.erase(id);
}

std::vector<uint64_t> FakeMonitors::live() const {
  std::lock_guard lock(mu_);
  std::vector<uint64_t> ids;
  for (const auto& [id, s] : senders_) ids.push_back(id);
  return ids;
}

SentinelFlags FakeDragSentinel::flags() const {
  std::lock_guard lock(mu_);
  return flags_;
}

void FakeDragSentinel::set_armed(bool armed) {
  std::lock_guard lock(mu_);
  flags_.armed = armed;
  armings_.push_back(armed);
}

void FakeDragSentinel::set(SentinelFlags f) {
  std::lock_guard lock(mu_);
  // Replaces `armed` too, but adds nothing to armings_, which holds set_armed calls only.
  flags_ = f;
}

std::vector<bool> FakeDragSentinel::armings() const {
  std::lock_guard lock(mu_);
  return armings_;
}

}  // namespace platform::fake
