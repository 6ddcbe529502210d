#include "lib/dock_ports.h"

#include "desktop/accent.h"
#include "desktop/system_dark.h"
#include "framework/main_thread.h"
#include "modules/activation/screen.h"
#include "platform/linux/dock_ports.h"
#include "platform/linux/gdk_screens.h"
#include "platform/linux/net_wm_fullscreen.h"
#include "platform/linux/thread_spawner.h"
#include "platform/linux/xdnd_sentinel.h"
#include "platform/linux/xi2_monitors.h"
#include "state/app_state.h"

namespace pebblecove_lib {

namespace {

class FrameworkQueue : public platform::MainQueue {
 public:
  void post(platform::Task task) override { framework::post(std::move(task)); }
  bool is_main_thread() const override { return framework::is_main_thread(); }
};

class AppHost : public platform::Host {
 public:
  explicit AppHost(framework::App& app) : app_(app) {}
  void emit(const std::string& event, nlohmann::ordered_json payload) override { app_.emit(event, std::move(payload)); }

 private:
  framework::App& app_;
};

// One per process, kept to the end (never destroyed under a running
// thread): the dock creates and moves it, the engine arms and reads it.
std::shared_ptr<platform::linux::XdndSentinel> drag_sentinel(framework::App& app) {
  static auto* sentinel = new std::shared_ptr<platform::linux::XdndSentinel>([&app] {
    auto state = app.state<state::AppState>();
    auto prefs = state ? state->prefs : nullptr;
    auto strip = [prefs, screens = platform::linux::GdkScreens()] {
      auto edge = prefs ? prefs->snapshot()->drop_zone.edge_side : activation::ScreenEdge::Bottom;
      return activation::sentinel_strip(edge, activation::primary_work_area(screens.layout()));
    };
    return std::make_shared<platform::linux::XdndSentinel>(strip, std::make_shared<FrameworkQueue>());
  }());
  return *sentinel;
}

}  // namespace

platform::Ports real_dock_ports(framework::App& app) {
  platform::Ports p;
  p.clock = std::make_shared<platform::linux::SteadyClock>();
  p.scheduler = std::make_shared<platform::linux::GlibScheduler>();
  p.main = std::make_shared<FrameworkQueue>();
  p.panel = std::make_shared<platform::linux::GtkPanel>(
      [] { return desktop::detect_system_is_dark(); },
      []() -> std::optional<platform::AccentColour> {
        auto a = desktop::read_system_accent();
        if (!a) return std::nullopt;
        return platform::AccentColour{a->r, a->g, a->b};
      });
  p.host = std::make_shared<AppHost>(app);
  p.sentinel = drag_sentinel(app);
  p.spawner = std::make_shared<platform::linux::ThreadSpawner>();
  return p;
}

activation::EnginePlatform real_engine_platform(framework::App& app) {
  activation::EnginePlatform p;
  p.clock = std::make_shared<platform::linux::SteadyClock>();
  p.main = std::make_shared<FrameworkQueue>();
  p.host = std::make_shared<AppHost>(app);
  p.monitors = std::make_shared<platform::linux::Xi2Monitors>();
  p.sentinel = drag_sentinel(app);
  p.screens = std::make_shared<platform::linux::GdkScreens>();
  p.fullscreen = [] { return std::make_unique<platform::linux::NetWmFullscreen>(); };
  return p;
}

}  // namespace pebblecove_lib
