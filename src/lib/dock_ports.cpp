/*
 * Assembles the platform objects that the dock and the activation engine run on. Each of the two
 * builder functions creates its own clock, main-thread queue and host, but both take the one
 * process-wide drag sentinel. Calls on the host go to the App's events and windows, to the desktop
 * shell or to the Linux helpers. Failures come back as returned text or, from work that finishes
 * later, as warning notices.
 */
#include "lib/dock_ports.h"

#include <filesystem>

#include "commands/dock_notify.h"
#include "commands/open_share.h"
#include "desktop/accent.h"
#include "desktop/system_dark.h"
#include "framework/main_thread.h"
#include "framework/window.h"
#include "modules/activation/screen.h"
#include "platform/linux/dock_actions.h"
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

constexpr const char* kNoDesktop = "the desktop is not available";

// Turns a command's status into the host's convention, where an empty optional means success and a
// string is the error.
std::optional<std::string> error_of(const commands::Status& status) {
  if (status) return std::nullopt;
  return status.error();
}

// "Couldn't move {file name} to the Trash".
std::string trash_failed_title(const std::string& path) {
  // A path ending in a slash has an empty filename, so the whole path is shown: "/tmp/a.txt" gives
  // "a.txt", while "/tmp/a/" stays "/tmp/a/".
  std::string name = std::filesystem::path(path).filename().string();
  return "Couldn't move " + (name.empty() ? path : name) + " to the Trash";
}

// Methods that need the desktop shell fetch it on each call and return kNoDesktop when there is
// none, so a host can be built before the shell is available.
class AppHost : public platform::Host {
 public:
  explicit AppHost(framework::App& app) : app_(app) {}
  void emit(const std::string& event, nlohmann::ordered_json payload) override { app_.emit(event, std::move(payload)); }

  void open_file(const std::string& path) override { platform::linux::open_file_async(path); }
  bool confirm_delete(const std::string& name, bool trashes_file) override {
    return platform::linux::confirm_delete(name, trashes_file, framework::is_main_thread());
  }
  void trash(const std::string& path) override {
    // The callback copies the path but captures this as a raw pointer, so the host must still
    // exist when a failure is reported.
    platform::linux::trash_file_async(path, [this, path](const std::string& why) {
      commands::announcer(app_).notice(notices::Notice::warn(trash_failed_title(path), why));
    });
  }
  std::optional<std::string> reveal(const std::string& path) override {
    auto shell = commands::desktop_shell(app_);
    if (!shell) return std::string(kNoDesktop);
    return error_of(commands::reveal_in_folder(*shell, path));
  }
  std::optional<std::string> copy_text(const std::string& text) override {
    auto shell = commands::desktop_shell(app_);
    if (!shell) return std::string(kNoDesktop);
    return error_of(commands::copy_to_clipboard(*shell, text));
  }
  std::optional<std::string> share(const std::string& path) override {
    auto shell = commands::desktop_shell(app_);
    if (!shell) return std::string(kNoDesktop);
    // Two ways to fail: an error known at once is the return value, while one reported through
    // this callback becomes a notice. The callback too needs the host to be alive.
    return error_of(commands::share_file(*shell, path, [this](const std::string& why) {
      commands::announcer(app_).notice(notices::Notice::warn("Share failed", why));
    }));
  }
  std::optional<std::string> email(const std::string& path, const std::string& subject) override {
    auto shell = commands::desktop_shell(app_);
    if (!shell) return std::string(kNoDesktop);
    return error_of(commands::compose_email(*shell, path, subject));
  }
  void open_settings() override {
    framework::Window* main = app_.window("main");
    // Without a main window the request is dropped. Otherwise the window is restored and shown
    // before it asks for the focus, and a failed step does not stop the next.
    if (!main) return;
    (void)main->unminimize();
    (void)main->show();
    (void)main->set_focus();
  }

 private:
  framework::App& app_;
};

// One per process, kept to the end (never destroyed under a running
// thread): the dock creates and moves it, the engine arms and reads it.
std::shared_ptr<platform::linux::XdndSentinel> drag_sentinel(framework::App& app) {
  // The initialiser runs once, on the first call; later calls return the same sentinel and ignore
  // their argument. The shared pointer itself is on the heap and not deleted, so its reference
  // keeps the sentinel alive through static destruction.
  static auto* sentinel = new std::shared_ptr<platform::linux::XdndSentinel>([&app] {
    auto state = app.state<state::AppState>();
    // Looked up only during that first call: if no state is registered by then, the strip uses the
    // bottom edge for the rest of the process.
    auto prefs = state ? state->prefs : nullptr;
    // Runs each time the strip is asked for, taking a new preferences snapshot and screen layout,
    // so a changed edge or monitor setup counts from the next evaluation.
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
  // A factory rather than a shared object: each call makes a new detector owned by its caller.
  p.fullscreen = [] { return std::make_unique<platform::linux::NetWmFullscreen>(); };
  return p;
}

}  // namespace pebblecove_lib
