#include "lib/run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "commands/activation.h"
#include "commands/updates.h"
#include "common/file.h"
#include "common/json_parse.h"
#include "common/paths.h"
#include "lib/build_context.h"
#include "config/embedded_assets.h"
#include "config/updater.h"
#include "dispatch/invoke_handler.h"
#include "framework/app.h"
#include "framework/main_thread.h"
#include "framework/plugins/autostart.h"
#include "common/log.h"
#include "framework/plugins/process.h"
#include "framework/plugins/single_instance.h"
#include "framework/task_pool.h"
#include "lib/context_thread.h"
#include "lib/exit_signals.h"
#include "lib/run_events.h"
#include "lib/setup.h"
#include "modules/theme_icon/apply.h"
#include "platform/linux/desktop_shell.h"
#include "state/app_state.h"

namespace pebblecove_lib {

namespace {

// A failure while building the application ends the process like a panic.
[[noreturn]] void build_failed(const std::string& error) {
  fmt::print(stderr, "error while building the application: {}\n", error);
  std::fflush(stderr);
  std::_Exit(101);
}

// Single instance: a second copy hands over and exits 0 here, before the log.
// The listener lives until run() drops it (socket removed) on the way out.
std::unique_ptr<framework::single_instance::Listener> init_single_instance(framework::App& app) {
  namespace si = framework::single_instance;
  auto path = si::default_socket_path();
  if (!path) build_failed(path.error().message);
  si::Config c;
  c.socket = *path;
  c.launch = si::Launch{framework::process::own_arguments(), {}};
  std::error_code ec;
  c.launch.cwd = std::filesystem::current_path(ec).string();
  c.on_second_instance = [&app](si::Launch l) { on_second_instance(app, std::move(l.args), std::move(l.cwd)); };
  c.post = [](std::function<void()> f) { framework::post(std::move(f)); };
  auto instance = si::init(std::move(c));
  if (!instance) build_failed(instance.error().message);
  if (instance->role == si::Role::HandedOver) std::_Exit(0);
  return std::move(instance->listener);
}

// The log: its file in the per-user log folder, then standard output.
void init_log() {
  auto folder = common::log_dir();
  if (!folder) build_failed("the log folder cannot be determined: no home folder");
  common::log::Config c;
  c.folder = *folder;
  if (auto opened = common::log::init(std::move(c)); !opened) build_failed(opened.error().message);
}

#ifdef PEBBLECOVE_AUTOMATION
// Test builds only: "--automation" lets WebKitWebDriver drive the windows;
// "--updater-test=FILE" points the updater at a test service, with
// {"origins": [primary, fallback], "caFile": path, "pubkey": text}.
void apply_test_switches(framework::App& app, commands::UpdateService& updates) {
  for (const std::string& arg : framework::process::own_arguments()) {
    if (arg == "--automation") app.allow_automation();
    if (!arg.starts_with("--updater-test=")) continue;
    auto text = common::read_file(arg.substr(arg.find('=') + 1));
    auto parsed = common::parse_json(text ? *text : std::string());
    if (!parsed || !parsed->is_object()) build_failed("unreadable " + arg);
    const nlohmann::json& seams = *parsed;
    auto origins = seams.value("origins", std::vector<std::string>{});
    if (origins.size() == 2) {
      updates.primary_origin = origins[0];
      updates.fallback_origin = origins[1];
    }
    if (seams.contains("caFile")) updates.updater.ca_file = seams.value("caFile", std::string());
    if (seams.contains("pubkey")) updates.updater.settings.pubkey = seams.value("pubkey", std::string());
  }
}
#endif

// The updater, with the configured settings and public key.
void init_updater(framework::App& app) {
  const auto& plugins = app.context().config.plugins;
  auto it = plugins.find("updater");
  auto settings = framework::parse_updater_settings(it == plugins.end() ? nlohmann::json() : nlohmann::json(*it));
  if (!settings) build_failed(settings.error());
  commands::UpdateService updates;
  updates.updater.settings = std::move(*settings);
  updates.updater.current_version = app.context().package.version.to_string();
  updates.primary_origin = config::update_primary_origin();
  updates.fallback_origin = config::update_fallback_origin();
#ifdef PEBBLECOVE_AUTOMATION
  apply_test_switches(app, updates);
#endif
  app.manage(std::make_shared<commands::UpdateService>(std::move(updates)));
}

// The desktop the commands hand files, addresses and text to.
void init_desktop_shell(framework::App& app) {
  app.manage<platform::DesktopShell>(std::make_shared<platform::linux::LinuxDesktopShell>());
}

// Launch at login through the user's autostart entry.
void init_autostart(framework::App& app) {
  auto plugin = framework::autostart::for_current_user();
  if (!plugin) build_failed(plugin.error().message);
  app.manage(std::make_shared<framework::autostart::Autostart>(std::move(*plugin)));
}

}  // namespace

void run() {
  // The context, on its own thread with an 8 MiB stack.
  std::optional<AppContext> context;
  run_on_big_stack([&]() -> std::optional<std::string> {
    context.emplace(build_context(config::embedded_assets()));
    return std::nullopt;
  });

  framework::App app(std::move(*context));
  app.set_invoke_handler(dispatch::invoke_handler);

  // The plug-ins in order: single instance, log, store (the persister's
  // files), process (restart), updater (its settings are in the context),
  // launch at login, drag (the framework's own drag command).
  auto instance = init_single_instance(app);
  init_log();
  init_updater(app);
  init_autostart(app);
  // The window icon, ready by the time the setup hook applies it.
  theme_icon::prepare_app_icon();
  init_desktop_shell(app);

  install_exit_signals([&app](int) { app.exit(0); });

  bool ready = false;
  int code = app.run([&ready](framework::App& a) -> common::Status<std::string> {
    if (auto done = setup_app(a); !done) return common::err("Failed to setup app: " + done.error());
    ready = true;
    on_run_event(a, RunEvent{RunEventKind::Ready});
    return common::Unit{};
  });
  if (!ready) std::_Exit(101);
  // The activation engine's threads end before anything they use.
  if (auto state = app.state<state::AppState>()) commands::stop_activation(*state);
  // Asynchronous commands still running finish first, so what they change
  // is in the records written at exit.
  framework::TaskPool::stop_shared();
  on_run_event(app, RunEvent{RunEventKind::Exit});
  instance.reset();
  common::log::shutdown();
  // An installed update: the new program, with this run's arguments.
  if (auto relaunch = framework::process::take_restart_request()) {
    auto failed = framework::process::reexec(relaunch->executable, relaunch->args);
    fmt::print(stderr, "could not restart {}: {}\n", relaunch->executable.string(), failed.error().message);
  }
  std::exit(code);
}

}  // namespace pebblecove_lib
