#include "commands/autostart.h"

#include "framework/app.h"
#include "common/log.h"

namespace commands {

void sync_autostart(const framework::autostart::Autostart& plugin, bool wanted) {
  auto enabled = plugin.is_enabled();
  bool current = enabled.ok() && *enabled;
  if (current == wanted) return;
  auto result = wanted ? plugin.enable() : plugin.disable();
  if (result) {
    common::log::info(kLogTarget, "autostart: launch-on-startup={}", wanted);
  } else {
    common::log::warn(kLogTarget, "autostart: failed to set launch-on-startup={}: {}", wanted, result.error().message);
  }
}

void sync_autostart(framework::App& app, bool wanted) {
  auto plugin = app.state<framework::autostart::Autostart>();
  if (!plugin) {
    common::log::warn(kLogTarget, "autostart: failed to set launch-on-startup={}: {}", wanted,
              "the launch-at-login plug-in is not registered");
    return;
  }
  sync_autostart(*plugin, wanted);
}

}  // namespace commands
