#include "lib/setup.h"

#include <gtk/gtk.h>

#include "commands/activation.h"
#include "commands/autostart.h"
#include "commands/dock.h"
#include "commands/preferences.h"
#include "commands/stash.h"
#include "commands/windows.h"
#include "common/log.h"
#include "framework/task_pool.h"
#include "lib/announcer.h"
#include "lib/dock_ports.h"
#include "lib/icons.h"
#include "lib/main_window.h"
#include "lib/overlay_placement.h"
#include "media/vips.h"
#include "modules/native_dock/controller/controller.h"
#include "modules/native_dock/controller/spawn.h"
#include "modules/notices/events.h"
#include "modules/theme_icon/images.h"
#include "modules/tray/bring_forward.h"
#include "modules/tray/indicator.h"
#include "state/app_state.h"
#include "state/sweeper.h"

namespace pebblecove_lib {

namespace {

framework::WindowDefinition overlay_definition() {
  framework::WindowDefinition d;
  d.label = "notifications";
  d.url = "index.html#notifications";
  d.title = "PebbleCove Notifications";
  d.width = kOverlayWidth;
  d.height = kOverlayHeight;
  d.create = false;
  d.resizable = false;
  d.decorations = false;
  d.transparent = true;
  d.always_on_top = true;
  d.shadow = false;
  d.focus = false;
  d.visible = false;  // mapped while a toast shows
  d.load_page = false;  // see create_notification_overlay
  d.shaped_by_page = true;  // the toasts, once its page names them
  return d;
}

// The overlay's page, once it is wanted.
void load_overlay_page(framework::App& app) {
  if (framework::Window* overlay = app.window("notifications")) overlay->load_page();
}

// When the overlay's page loads at the latest, should the settings window
// never show.
constexpr unsigned kOverlayPageLatestSeconds = 10;

std::optional<MonitorGeometry> primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* m = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!m && display && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  if (!m) return std::nullopt;
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  double s = gdk_monitor_get_scale_factor(m);
  // GDK gives logical pixels; the placement works in physical ones.
  return MonitorGeometry{r.x * s, r.y * s, r.width * s, r.height * s, s};
}

std::optional<theme_icon::IconBitmap> default_window_icon(const framework::App& app) {
  const auto& icon = app.context().default_window_icon;
  if (!icon || !icon->rgba || icon->width == 0 || icon->height == 0) return std::nullopt;
  size_t n = size_t{icon->width} * icon->height * 4;
  return theme_icon::IconBitmap{std::vector<uint8_t>(icon->rgba, icon->rgba + n), icon->width, icon->height, false};
}

tray::Actions tray_actions(framework::App& app) {
  tray::Actions a;
  a.quit = [&app] { app.exit(0); };
  a.open_settings = [&app] { tray::bring_main_window_forward(app); };
  // Callers that find the dock slot empty skip the dock.
  a.show_dock = [&app] {
    if (auto state = app.state<state::AppState>()) commands::show_drop_zone(*state);
  };
  a.hide_dock = [&app] {
    if (auto state = app.state<state::AppState>()) commands::hide_drop_zone(*state);
  };
  // Stops a running engine, starts a stopped one; an empty slot does nothing.
  a.toggle_pause = [&app] {
    if (auto state = app.state<state::AppState>()) commands::toggle_activation_pause(*state);
  };
  return a;
}

// The image library and the codecs it brings load on their first call, which
// would otherwise be the dock's first frame on the main thread: they load on
// a worker once the settings window has shown (or the overlay's latest).
void warm_media_later(framework::App& app) {
  auto warm = [] { framework::TaskPool::shared().spawn([] { (void)media::ensure_vips(); }); };
  framework::Window* main = app.window("main");
  if (!main) return warm();
  main->when_first_shown(warm);
  app.after_seconds(kOverlayPageLatestSeconds, warm);
}

}  // namespace

void create_notification_overlay(framework::App& app) {
  if (app.window("notifications")) return;
  auto built = app.create_window(overlay_definition());
  if (!built) return;
  framework::Window* overlay = *built;
  if (auto monitor = primary_monitor()) {
    auto at = overlay_position(*monitor);
    overlay->set_position(static_cast<int>(at.x / monitor->scale), static_cast<int>(at.y / monitor->scale));
  }
  overlay->set_ignore_cursor_events(true);
  // Its page and web process would compete with the settings window's first
  // render: it loads once that window has shown.
  framework::Window* main = app.window("main");
  if (!main) {
    overlay->load_page();
    return;
  }
  main->when_first_shown([&app] { load_overlay_page(app); });
  app.after_seconds(kOverlayPageLatestSeconds, [&app] { load_overlay_page(app); });
}

common::Status<std::string> setup_app(framework::App& app) {
  // The shared state, registered, then used as registered.
  // The stash's saved list comes in on its own thread, so the windows
  // need not wait for it to show.
  app.manage(state::AppState::load_in_background());
  auto state = app.state<state::AppState>();
  install_announcer(app, *state);

  // The native dock: its panel exists when spawn returns.
  state->dock.store(std::make_shared<native_dock::DockController>(native_dock::panel::spawn(
      state->stash, [prefs = state->prefs] { return prefs->snapshot(); }, real_dock_ports(app), state->announcer,
      state->jobs)));

  // What a theme change applies again.
  app.manage(std::make_shared<commands::ThemeIcons>(commands::ThemeIcons{[&app] {
    framework::Window* main = app.window("main");
    if (auto s = app.state<state::AppState>()) apply_theme_icons(*s, main ? main->gtk_window() : nullptr);
  }}));

  // What start_activation builds its engines from.
  app.manage(std::make_shared<activation::EnginePlatform>(real_engine_platform(app)));

  // Closing "main" only hides it.
  if (framework::Window* main = app.window("main")) hide_main_on_close(*main);

  // The dock's search request.
  app.listen(notices::kDockOpenSearch,
             [&app](const nlohmann::ordered_json&) { (void)commands::open_stash_search(app); });

  // The notification overlay.
  create_notification_overlay(app);

  // The menu-bar icon: the one step whose failure ends start-up.
  if (auto tray = tray::setup_tray(tray_actions(app), theme_icon::tray_template_image(), default_window_icon(app));
      !tray) {
    return common::err(std::move(tray).error());
  }

  // Icons for the current theme.
  framework::Window* main = app.window("main");
  apply_theme_icons(*state, main ? main->gtk_window() : nullptr);

  // Launch at login as the preferences say.
  commands::sync_autostart(app, state->prefs->snapshot()->general.launch_on_startup);

  warm_media_later(app);

  // Once the saved list is in, the dock shows it. The windows ask for the
  // list, and are answered once it is in; they are sent it only when items
  // added while loading sent them a list that was not whole.
  state->stash->when_loaded([weak = std::weak_ptr<state::AppState>(state)](bool added) {
    auto state = weak.lock();
    if (!state) return;
    if (added) state->announcer->stash_changed();
    state->announcer->redraw_dock();
  });

  // The stash sweeper, last, so it always finds the state.
  state::spawn_stash_sweeper(state);
  return common::Unit{};
}

}  // namespace pebblecove_lib
