#include "lib/dock_ports.h"

#include "framework/main_thread.h"
#include "modules/native_dock/theme/system_dark.h"
#include "platform/linux/dock_ports.h"

namespace pebblecove_lib {

namespace {

class FrameworkQueue : public native_dock::MainQueue {
 public:
  void post(native_dock::Task task) override { framework::post(std::move(task)); }
  bool is_main_thread() const override { return framework::is_main_thread(); }
};

class AppHost : public native_dock::Host {
 public:
  explicit AppHost(framework::App& app) : app_(app) {}
  void emit(const std::string& event, nlohmann::ordered_json payload) override { app_.emit(event, std::move(payload)); }

 private:
  framework::App& app_;
};

}  // namespace

native_dock::Ports real_dock_ports(framework::App& app) {
  native_dock::Ports p;
  p.clock = std::make_shared<platform::linux::SteadyClock>();
  p.scheduler = std::make_shared<platform::linux::GlibScheduler>();
  p.main = std::make_shared<FrameworkQueue>();
  p.panel = std::make_shared<platform::linux::GtkPanel>([] { return native_dock::theme::detect_system_is_dark(); });
  p.host = std::make_shared<AppHost>(app);
  p.sentinel = std::make_shared<native_dock::Sentinel>();
  return p;
}

}  // namespace pebblecove_lib
