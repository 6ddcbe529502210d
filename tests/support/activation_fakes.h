#pragma once
// The activation engine's platform made of fakes, for tests that run its
// thread: a real clock (the thread waits on it), events recorded under a
// lock, fake monitors, sentinel and screens.

#include <mutex>
#include <string>
#include <vector>

#include "modules/activation/engine.h"
#include "platform/fake/activation_ports.h"

namespace test_support {

class RealClock : public platform::Clock {
 public:
  platform::Instant now() const override { return std::chrono::steady_clock::now(); }
};

// The phases of the "activation-event"s heard, in order.
class RecordingHost : public platform::Host {
 public:
  void emit(const std::string& event, nlohmann::ordered_json payload) override {
    std::lock_guard lock(mu_);
    if (event == "activation-event") heard_.push_back(payload["phase"].get<std::string>());
  }
  std::vector<std::string> heard() const {
    std::lock_guard lock(mu_);
    return heard_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> heard_;
};

struct FakeEnginePlatform {
  std::shared_ptr<platform::fake::FakeMonitors> monitors = std::make_shared<platform::fake::FakeMonitors>();
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::shared_ptr<platform::fake::FakeDragSentinel> sentinel = std::make_shared<platform::fake::FakeDragSentinel>();
  std::shared_ptr<platform::fake::FakeScreens> screens = std::make_shared<platform::fake::FakeScreens>();

  activation::EnginePlatform platform() const {
    activation::EnginePlatform p;
    p.clock = std::make_shared<RealClock>();
    p.host = host;
    p.monitors = monitors;
    p.sentinel = sentinel;
    p.screens = screens;
    return p;
  }

  // Press at (100, 100) and move 20 to the right, the clutch (left Shift)
  // held first when asked; false when an event did not get through.
  bool drag(uint64_t hook, bool clutch) const {
    using platform::InputEvent;
    bool ok = true;
    if (clutch) ok &= monitors->send(hook, InputEvent::key_press(platform::InputKey::ShiftLeft));
    ok &= monitors->send(hook, InputEvent::mouse_move(100, 100));
    ok &= monitors->send(hook, InputEvent::button_press());
    ok &= monitors->send(hook, InputEvent::mouse_move(120, 100));
    return ok;
  }
};

}  // namespace test_support
