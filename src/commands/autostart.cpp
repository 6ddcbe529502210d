#include "commands/autostart.h"

#include "framework/app.h"
#include "framework/plugins/log.h"

namespace commands {
namespace log = framework::log;

void sync_autostart(const framework::autostart::Autostart& plugin, bool wanted) {
  auto enabled = plugin.is_enabled();
  bool current = enabled.ok() && *enabled;
  if (current == wanted) return;
  auto result = wanted ? plugin.enable() : plugin.disable();
  if (result) {
    log::info(kLogTarget, "autostart: launch-on-startup={}", wanted);
  } else {
    log::warn(kLogTarget, "autostart: failed to set launch-on-startup={}: {}", wanted, result.error().message);
  }
}

void sync_autostart(framework::App& app, bool wanted) {
  auto plugin = app.state<framework::autostart::Autostart>();
  if (!plugin) {
    log::warn(kLogTarget, "autostart: failed to set launch-on-startup={}: {}", wanted,
              "the launch-at-login plug-in is not registered");
    return;
  }
  sync_autostart(*plugin, wanted);
}

}  // namespace commands
