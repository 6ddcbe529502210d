#pragma once
// In-process stand-ins for the activation engine's ports: monitors that
// hand their senders to the test (which sends, or drops them as a lost
// display would), a sentinel with settable flags, a settable full-screen
// answer and screen layout.

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/activation_ports.h"

namespace platform::fake {

class FakeMonitors : public InputMonitors {
 public:
  bool trusted() override { return is_trusted; }
  void add(uint64_t id, InputChannel::Sender sender, ScreenPoint origin) override;
  void remove(uint64_t id) override;

  // Sends as the monitors of `id` would; false when lost or unknown.
  bool send(uint64_t id, const InputEvent& event);
  // The monitors of `id` end by themselves (their display is gone).
  void die(uint64_t id);
  std::vector<uint64_t> live() const;

  bool is_trusted = true;
  std::vector<uint64_t> removed;
  ScreenPoint last_origin;

 private:
  mutable std::mutex mu_;
  std::map<uint64_t, InputChannel::Sender> senders_;
};

class FakeDragSentinel : public DragSentinel {
 public:
  SentinelFlags flags() const override;
  void set_armed(bool armed) override;
  void set(SentinelFlags f);
  std::vector<bool> armings() const;

 private:
  mutable std::mutex mu_;
  SentinelFlags flags_;
  std::vector<bool> armings_;
};

class FakeFullscreen : public FullscreenQuery {
 public:
  explicit FakeFullscreen(bool value = false) : value(value) {}
  bool poll() override {
    ++polls;
    return value;
  }
  bool value;
  size_t polls = 0;
};

class FakeScreens : public Screens {
 public:
  ScreenLayout layout() const override { return current; }
  ScreenLayout current;
};

}  // namespace platform::fake
