/*
 * Runs the activation state machine on a thread of its own. run_loop waits on the run's input
 * channel, passes each event, timeout or settings change to EngineState::step, and carries out the
 * effects that come back. start gives every run a new channel and installs the monitors that send
 * to it; stop ends the thread first and the hook after it. New settings travel through Shared, and
 * a poke on the channel wakes the thread to look at them.
 */
#include "modules/activation/engine.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <system_error>

#include "common/log.h"
#include "common/thread.h"
#include "common/thread_name.h"
#include "modules/activation/engine_state.h"
#include "modules/activation/fullscreen.h"
#include "modules/activation/screen.h"
#include "modules/native_dock/controller/controller.h"
#include "modules/notices/events.h"

namespace activation {

namespace {
constexpr const char* kTarget = "activation";
}

// The settings, shared between the engine and its thread.
struct ActivationEngine::Shared {
  std::shared_mutex mu;
  ActivationConfig config;
  // Raised after each change of `config`. The thread compares it with the last value it saw, so
  // several quick updates may be taken in one step.
  std::atomic<uint64_t> generation{0};
};

// One start: its channel, its stop request and its thread.
struct ActivationEngine::Run {
  std::shared_ptr<platform::InputChannel> channel;
  std::atomic<bool> stop{false};
  // Set by the thread as it leaves run_loop: running() then turns false, though the thread has
  // still to be joined.
  std::atomic<bool> ended{false};
  std::thread thread;
};

namespace {

// What the state machine can ask about the rest of the program during a step. Any source may be
// null and then has a neutral answer; for the dock that is no value, which differs from a dock
// that is hidden.
class ThreadQueries : public EngineQueries {
 public:
  ThreadQueries(std::shared_ptr<stash::StashManager> stash, std::shared_ptr<platform::DragSentinel> sentinel,
                std::unique_ptr<platform::FullscreenQuery> fullscreen,
                std::shared_ptr<native_dock::DockController> dock)
      : stash_(std::move(stash)),
        sentinel_(std::move(sentinel)),
        fullscreen_(std::move(fullscreen)),
        dock_(std::move(dock)) {}

  size_t stash_count() override {
    if (!stash_) return 0;
    auto items = stash_->items();
    return items ? items->size() : 0;
  }
  bool fullscreen_app_active(Instant now) override {
    return FullscreenCache::shared().is_fullscreen_app_active(now, [this] { return fullscreen_ && fullscreen_->poll(); });
  }
  platform::SentinelFlags sentinel() override { return sentinel_ ? sentinel_->flags() : platform::SentinelFlags{}; }
  std::optional<bool> dock_shown() override {
    if (!dock_) return std::nullopt;
    return dock_->is_shown();
  }

 private:
  std::shared_ptr<stash::StashManager> stash_;
  std::shared_ptr<platform::DragSentinel> sentinel_;
  std::unique_ptr<platform::FullscreenQuery> fullscreen_;
  std::shared_ptr<native_dock::DockController> dock_;
};

platform::ScreenLayout read_layout(const EnginePlatform& p) {
  if (!p.screens) return {};
  // On the main thread, posting and waiting would block the very thread that has to run the task.
  if (!p.main || p.main->is_main_thread()) return p.screens->layout();
  // Off the main thread: ask there and wait; a post that never runs gives
  // the fallbacks.
  auto answer = std::make_shared<std::promise<platform::ScreenLayout>>();
  auto future = answer->get_future();
  p.main->post([answer, screens = p.screens] { answer->set_value(screens->layout()); });
  try {
    return future.get();
  } catch (const std::future_error&) {
    return {};
  }
}

}  // namespace

ActivationEngine::ActivationEngine(ActivationConfig config, EnginePlatform platform,
                                   std::shared_ptr<stash::StashManager> stash, PreferencesSource prefs,
                                   std::shared_ptr<native_dock::DockController> dock)
    : shared_(std::make_shared<Shared>()),
      platform_(std::move(platform)),
      stash_(std::move(stash)),
      prefs_(std::move(prefs)),
      dock_(std::move(dock)) {
  shared_->config = std::move(config);
}

ActivationEngine::~ActivationEngine() { stop(); }

bool ActivationEngine::running() const { return run_ && !run_->ended.load(); }

// Kept after stop(), so it names the latest hook installed, running or not.
std::optional<uint64_t> ActivationEngine::hook_id() const { return last_hook_id_; }

void ActivationEngine::start() {
  if (running()) return;
  // A run that ended by itself still has a thread to join and a hook to stop.
  stop();
  EngineScreen screen = engine_screen(read_layout(platform_));
  auto run = std::make_shared<Run>();
  run->channel = platform::InputChannel::create();
  hook_ = install(platform_.monitors, run->channel->sender(), screen.origin);
  last_hook_id_ = hook_->id;
  try {
    // The thread uses `this` directly, which holds because the destructor's stop() joins it before
    // the members are destroyed.
    run->thread =
        common::start_thread(kEngineThreadName, [this, run, screen] { run_loop(run, screen.bounds, screen.origin); });
  } catch (const std::system_error&) {
    std::fputs("failed to spawn engine thread\n", stderr);
    std::abort();
  }
  run_ = std::move(run);
}

// Not to be called on the engine thread, which would then be joining itself.
void ActivationEngine::stop() {
  if (auto run = std::exchange(run_, nullptr)) {
    // Set before the poke: woken the other way round, the thread could find the flag still false
    // and go back to waiting.
    run->stop = true;
    run->channel->poke();
    if (run->thread.joinable()) run->thread.join();
  }
  if (hook_) {
    hook_->stop();
    hook_.reset();
  }
}

void ActivationEngine::update_config(ActivationConfig config) {
  {
    std::unique_lock lock(shared_->mu);
    shared_->config = std::move(config);
  }
  // Raised only once the config is stored. In the reverse order the thread could note the new
  // number, read the old settings and not look again.
  shared_->generation.fetch_add(1);
  if (run_) run_->channel->poke();
}

void ActivationEngine::run_loop(const std::shared_ptr<Run>& run, ScreenBounds bounds, platform::ScreenPoint origin) {
  // The lock covers only the copy of the config, and prefs_ is called outside it. The hotkey is
  // read here alone, so a changed one takes effect at the next generation change.
  auto read_settings = [this] {
    EngineSettings s;
    {
      std::shared_lock lock(shared_->mu);
      s.config = shared_->config;
    }
    auto prefs = prefs_ ? prefs_() : nullptr;
    s.toggle_hotkey = prefs ? prefs->drop_zone.toggle_hotkey : std::string();
    return s;
  };

  ThreadQueries queries(stash_, platform_.sentinel, platform_.fullscreen ? platform_.fullscreen() : nullptr, dock_);
  // Read before the settings: an update that lands in between costs one repeated step, where the
  // other order would miss it.
  uint64_t seen = shared_->generation.load();
  EngineState state(read_settings(), bounds, dock_ != nullptr);
  std::optional<Instant> wake;

  auto carry_out = [&](const StepResult& result) {
    for (const Effect& e : result.effects) {
      switch (e.kind) {
        case Effect::Kind::Emit:
          if (platform_.host) platform_.host->emit(notices::kActivationEvent, to_json(e.event));
          break;
        case Effect::Kind::Show:
          // The dock takes root coordinates.
          if (dock_) {
            // Effect positions are relative to the screen's origin: x 100 with an origin at 1920
            // becomes 2020.
            dock_->show_with_reason(native_dock::ShowReason::Activation, e.grace_ms, e.x + origin.x, e.y + origin.y);
          }
          break;
        case Effect::Kind::Hide:
          if (dock_) dock_->post_hide();
          break;
        case Effect::Kind::SpaceNotice:
          if (dock_) dock_->notify_space_pressed();
          break;
        case Effect::Kind::Arm:
          if (platform_.sentinel) platform_.sentinel->set_armed(e.armed);
          break;
      }
    }
    // Replaced after every step, even by none, so an old wake time does not linger.
    wake = result.wake;
  };

  while (!run->stop.load()) {
    if (uint64_t g = shared_->generation.load(); g != seen) {
      seen = g;
      carry_out(state.step(read_settings(), platform_.clock->now(), queries));
      // Back to the top, so that a stop or another update made during the step is seen before
      // waiting.
      continue;
    }
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // `wake` is on the platform's clock and the channel waits on steady_clock, so only the time
    // remaining is carried over: 250 ms ahead on one becomes 250 ms ahead on the other. Without a
    // wake time there is no deadline.
    if (wake) deadline = std::chrono::steady_clock::now() + (*wake - platform_.clock->now());
    auto got = run->channel->wait(deadline);
    if (got.what == platform::InputChannel::Woke::Closed) {
      common::log::warn(kTarget, "activation: {} ends: its input monitors are gone", kEngineThreadName);
      break;
    }
    // A poke carries no input; the top of the loop checks what it was for.
    if (got.what == platform::InputChannel::Woke::Poked) continue;
    EngineEvent event = got.what == platform::InputChannel::Woke::Event ? EngineEvent(got.event) : EngineEvent(Timeout{});
    carry_out(state.step(event, platform_.clock->now(), queries));
  }
  run->ended = true;
}

}  // namespace activation
