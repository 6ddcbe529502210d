#pragma once
// The bounded channel from the input monitors to the engine thread, and the
// monitors' end of it.
//
// Senders never wait: an event that finds 256 waiting is lost. The channel
// is closed once its last sender is gone and the waiting events are read.
// poke() wakes the waiting reader at once (stop, a settings change).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/dock_ports.h"
#include "platform/input.h"

namespace platform {

class InputChannel : public std::enable_shared_from_this<InputChannel> {
 public:
  static constexpr size_t kCapacity = 256;

  // One sender's handle; copies count as senders of their own.
  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<InputChannel> channel);
    Sender(const Sender& other);
    Sender& operator=(const Sender& other);
    Sender(Sender&& other) noexcept;
    Sender& operator=(Sender&& other) noexcept;
    ~Sender();

    // False when full or closed: the event is lost.
    bool try_send(const InputEvent& event) const;
    bool has_room() const;
    void reset();

   private:
    std::shared_ptr<InputChannel> channel_;
  };

  static std::shared_ptr<InputChannel> create() { return std::shared_ptr<InputChannel>(new InputChannel()); }
  Sender sender() { return Sender(shared_from_this()); }

  enum class Woke { Event, Timeout, Poked, Closed };
  struct Received {
    Woke what = Woke::Timeout;
    InputEvent event;
  };
  // Waits for an event, a poke or the close; until `deadline` when given,
  // else without limit. A poke comes before waiting events, which stay.
  Received wait(std::optional<std::chrono::steady_clock::time_point> deadline);
  void poke();

  size_t waiting() const;

 private:
  InputChannel() = default;
  void add_sender();
  void drop_sender();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<InputEvent> queue_;
  size_t senders_ = 0;
  bool poked_ = false;
};

// The monitors' end: remembers the keys it reported held and, after it had
// to drop an event, first releases those that are up by now (keys_down
// answers the keyboard's current state, CapsLock as its lock), so a lost
// release cannot hold a key for good.
class MonitorOutbox {
 public:
  MonitorOutbox(InputChannel::Sender sender, std::function<KeySet()> keys_down)
      : sender_(std::move(sender)), keys_down_(std::move(keys_down)) {}

  void send(InputEvent event);
  bool resync_pending() const { return dropped_; }

 private:
  bool deliver(const InputEvent& event);

  InputChannel::Sender sender_;
  std::function<KeySet()> keys_down_;
  KeySet held_;
  bool dropped_ = false;
};

}  // namespace platform
