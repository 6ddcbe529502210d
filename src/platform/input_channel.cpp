/*
 * Carries input events from sending threads to a reader through a queue guarded by one mutex.
 * Sender handles keep the count of live senders, and wait() takes a count of zero with an empty
 * queue as the close. MonitorOutbox sits on a Sender, tracks the keys it reported held and repairs
 * that record after a loss. Sends, pokes and departing senders notify the reader after releasing
 * the lock.
 */
#include "platform/input_channel.h"

namespace platform {

InputChannel::Sender::Sender(std::shared_ptr<InputChannel> channel) : channel_(std::move(channel)) {
  if (channel_) channel_->add_sender();
}
InputChannel::Sender::Sender(const Sender& other) : Sender(other.channel_) {}
InputChannel::Sender& InputChannel::Sender::operator=(const Sender& other) {
  // The temporary is counted before the old handle is dropped, so assigning between two handles of
  // one channel cannot bring the count to zero on the way.
  if (this != &other) *this = Sender(other);
  return *this;
}
// A move hands over the count along with the pointer, so senders_ stays as it is.
InputChannel::Sender::Sender(Sender&& other) noexcept : channel_(std::move(other.channel_)) {}
InputChannel::Sender& InputChannel::Sender::operator=(Sender&& other) noexcept {
  if (this != &other) {
    reset();
    channel_ = std::move(other.channel_);
  }
  return *this;
}
InputChannel::Sender::~Sender() { reset(); }

void InputChannel::Sender::reset() {
  if (channel_) channel_->drop_sender();
  channel_.reset();
}

bool InputChannel::Sender::try_send(const InputEvent& event) const {
  if (!channel_) return false;
  {
    std::lock_guard lock(channel_->mu_);
    if (channel_->queue_.size() >= kCapacity) return false;
    channel_->queue_.push_back(event);
  }
  channel_->cv_.notify_one();
  return true;
}

bool InputChannel::Sender::has_room() const {
  if (!channel_) return false;
  std::lock_guard lock(channel_->mu_);
  return channel_->queue_.size() < kCapacity;
}

void InputChannel::add_sender() {
  std::lock_guard lock(mu_);
  ++senders_;
}

void InputChannel::drop_sender() {
  {
    std::lock_guard lock(mu_);
    --senders_;
  }
  cv_.notify_one();
}

void InputChannel::poke() {
  {
    std::lock_guard lock(mu_);
    poked_ = true;
  }
  cv_.notify_one();
}

size_t InputChannel::waiting() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

InputChannel::Received InputChannel::wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(mu_);
  auto ready = [&] { return !queue_.empty() || poked_ || senders_ == 0; };
  if (deadline) {
    if (!cv_.wait_until(lock, *deadline, ready)) return {Woke::Timeout, {}};
  } else {
    cv_.wait(lock, ready);
  }
  if (poked_) {
    poked_ = false;
    return {Woke::Poked, {}};
  }
  if (!queue_.empty()) {
    Received r{Woke::Event, queue_.front()};
    queue_.pop_front();
    return r;
  }
  return {Woke::Closed, {}};
}

bool MonitorOutbox::deliver(const InputEvent& event) {
  if (!sender_.try_send(event)) return false;
  if (event.kind == InputEvent::Kind::KeyPress) held_.set(bit(event.key));
  if (event.kind == InputEvent::Kind::KeyRelease) held_.reset(bit(event.key));
  return true;
}

void MonitorOutbox::send(InputEvent event) {
  if (dropped_) {
    if (!sender_.has_room()) return;
    // Keys reported held but up by now: with KeyA and KeyB in held_ and just KeyB still down, KeyA
    // gets a release.
    KeySet up = held_ & ~keys_down_();
    for (size_t i = 0; i < kInputKeyCount; ++i) {
      if (!up.test(i)) continue;
      auto release = InputEvent::key_release(static_cast<InputKey>(i));
      release.time = event.time;
      // Releases already delivered have left held_, so if the queue fills midway the next send
      // goes on with the rest; this event is lost.
      if (!deliver(release)) return;
    }
    dropped_ = false;
  }
  if (!deliver(event)) dropped_ = true;
}

}  // namespace platform
