#pragma once
// In-process stand-ins for the dock's ports: a clock that moves only when
// told, a scheduler that runs due calls as the clock advances (no
// sleeping), a main queue that runs posts at once, a panel that records
// what the dock asks of its window and keeps the last painted frame.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dock_ports.h"

namespace platform::fake {

class FakeClock : public Clock {
 public:
  Instant now() const override { return now_; }
  void set(Instant t) { now_ = t; }
  void advance(std::chrono::nanoseconds d) { now_ += d; }

 private:
  Instant now_ = Instant{} + std::chrono::hours(1);
};

class FakeScheduler : public Scheduler {
 public:
  explicit FakeScheduler(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}
  void after(std::chrono::nanoseconds delay, Task task) override;
  // Moves the clock forward by d, running every call that falls due, in
  // due order (a call scheduled by a call runs too when due in time).
  void advance(std::chrono::nanoseconds d);
  size_t pending() const { return queue_.size(); }
  // The delays (from scheduling) of the calls not yet run, soonest first.
  std::vector<std::chrono::nanoseconds> pending_delays() const;

 private:
  struct Entry {
    Instant due;
    std::chrono::nanoseconds delay;
    Task task;
  };
  std::shared_ptr<FakeClock> clock_;
  std::multimap<std::pair<Instant, uint64_t>, Entry> queue_;
  uint64_t seq_ = 0;
};

class FakeMainQueue : public MainQueue {
 public:
  void post(Task task) override {
    ++posted;
    if (task) task();
  }
  bool is_main_thread() const override { return main_thread; }
  bool main_thread = true;
  size_t posted = 0;
};

class FakePanel : public PanelPort {
 public:
  bool create(DrawHandler draw) override;
  bool exists() const override { return created_; }
  ScreenRect frame() const override { return frame_; }
  void set_frame(const ScreenRect& frame) override;
  void request_draw() override { needs_display = true; }
  void order_front() override;
  void order_out() override;
  bool is_visible() const override { return visible_; }
  void set_alpha(double a) override { alpha = a; }
  std::optional<MainScreen> main_screen(std::optional<ScreenPoint> at) const override;
  Modifiers modifiers() const override { return held; }
  bool system_is_dark() const override { return dark; }
  std::optional<AccentColour> system_accent() const override { return accent; }

  void set_events(PanelEvents* e) override { events = e; }
  void set_input_region(const std::optional<std::vector<WindowRect>>& region) override {
    input_region = region;
    ++input_region_sets;
  }
  std::optional<ScreenPoint> pointer() const override { return pointer_at; }
  bool begin_drag(const std::vector<std::string>& paths) override {
    if (on_begin_drag) on_begin_drag();
    drags.push_back(paths);
    return drag_starts;
  }

  // Puts the window somewhere without the dock asking (a test's nudge).
  void place(const ScreenRect& frame) { frame_ = frame; }
  // Runs the draw handler when a redraw was asked for; true when it ran.
  bool display();

  bool display_present = true;
  bool dark = true;
  std::optional<AccentColour> accent;
  Modifiers held;
  MainScreen screen{{0, 0, 1280, 800}, 800};
  bool needs_display = false;
  double alpha = 0;
  size_t set_frame_calls = 0;
  size_t order_front_calls = 0;
  size_t order_out_calls = 0;
  size_t draws = 0;
  // The last blitted frame: straight copy of its bytes.
  std::vector<uint8_t> last_frame;
  uint32_t last_width = 0, last_height = 0;
  int last_stride = 0;
  PanelEvents* events = nullptr;
  // None: the whole window takes input.
  std::optional<std::vector<WindowRect>> input_region;
  size_t input_region_sets = 0;
  std::optional<ScreenPoint> pointer_at;
  bool drag_starts = true;
  std::function<void()> on_begin_drag;
  std::vector<std::vector<std::string>> drags;

 private:
  bool created_ = false;
  bool visible_ = false;
  ScreenRect frame_{0, 0, 400, 100};
  DrawHandler draw_;
};

// Records every call; the answers of the actions are set by the test.
class FakeHost : public Host {
 public:
  void emit(const std::string& event, nlohmann::ordered_json payload) override {
    hook();
    std::lock_guard lock(mu);
    events.emplace_back(event, std::move(payload));
  }
  void open_file(const std::string& path) override {
    hook();
    opened.push_back(path);
  }
  bool confirm_delete(const std::string& name, bool trashes_file) override {
    hook();
    asked_delete.push_back(name);
    asked_trashes.push_back(trashes_file);
    if (during_confirm) during_confirm();
    return delete_answer;
  }
  void trash(const std::string& path) override {
    hook();
    trashed.push_back(path);
  }
  std::optional<std::string> reveal(const std::string& path) override {
    hook();
    revealed.push_back(path);
    return reveal_error;
  }
  std::optional<std::string> copy_text(const std::string& text) override {
    hook();
    copied.push_back(text);
    return copy_error;
  }
  std::optional<std::string> share(const std::string& path) override {
    hook();
    shared.push_back(path);
    return share_error;
  }
  std::optional<std::string> email(const std::string& path, const std::string& subject) override {
    hook();
    emailed.emplace_back(path, subject);
    return email_error;
  }
  void open_settings() override {
    hook();
    ++settings_opened;
  }

  // How many events of this name were emitted.
  size_t count(const std::string& event) const;

  mutable std::mutex mu;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
  std::vector<std::string> opened, trashed, revealed, copied, shared, asked_delete;
  std::vector<bool> asked_trashes;
  std::vector<std::pair<std::string, std::string>> emailed;
  std::optional<std::string> reveal_error, copy_error, share_error, email_error;
  bool delete_answer = false;
  std::function<void()> during_confirm;
  size_t settings_opened = 0;
  // Runs at the start of every call (a test's check of what is held).
  std::function<void()> on_call;

 private:
  void hook() {
    if (on_call) on_call();
  }
};

class FakeSentinel : public Sentinel {
 public:
  void init_on_current_thread() override { ++inits; }
  void update_sentinel() override { ++updates; }
  size_t inits = 0, updates = 0;
};

// Keeps each spawned worker until the test runs it, so every state of a
// worker's life can be looked at without timing.
class FakeSpawner : public Spawner {
 public:
  bool spawn(const std::string& name, Task work) override;
  // Pool work waits in the same line, counted in `pooled`.
  bool pool(Task task) override;
  // Runs the oldest waiting worker on the calling thread; false when none.
  bool run_next();
  // Runs every waiting worker, also those the workers start; how many ran.
  size_t run_all();
  size_t waiting() const { return waiting_.size(); }
  // Destroys the waiting workers unrun.
  void discard() { waiting_.clear(); }

  bool refuse = false;            // every spawn fails, as when no thread can start
  std::vector<std::string> names;  // of every accepted spawn, in order
  size_t pooled = 0;               // accepted pool work

 private:
  std::vector<Task> waiting_;
};

// All fakes, wired together.
struct FakeDockPorts {
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>(clock);
  std::shared_ptr<FakeMainQueue> main = std::make_shared<FakeMainQueue>();
  std::shared_ptr<FakePanel> panel = std::make_shared<FakePanel>();
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<FakeSentinel> sentinel = std::make_shared<FakeSentinel>();
  std::shared_ptr<FakeSpawner> spawner = std::make_shared<FakeSpawner>();

  Ports ports() const { return {clock, scheduler, main, panel, host, sentinel, spawner}; }
};

}  // namespace platform::fake
