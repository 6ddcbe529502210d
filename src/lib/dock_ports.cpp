#include "lib/dock_ports.h"

#include "desktop/accent.h"
#include "desktop/system_dark.h"
#include "framework/main_thread.h"
#include "platform/linux/dock_ports.h"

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
  p.sentinel = std::make_shared<platform::Sentinel>();
  return p;
}

}  // namespace pebblecove_lib
