/*
 * Reduces the theme preference and the desktop's darkness to one light-or-dark flag, which picks
 * the window icon; the tray gets a template image that does not depend on the flag.
 */
#include "lib/icons.h"

#include "desktop/system_dark.h"
#include "common/log.h"
#include "modules/theme_icon/apply.h"
#include "modules/theme_icon/images.h"
#include "modules/tray/indicator.h"
#include "state/app_state.h"

namespace pebblecove_lib {

bool use_light_icon(preferences::ThemeMode theme, bool system_dark) {
  switch (theme) {
    case preferences::ThemeMode::Light: return true;
    case preferences::ThemeMode::Dark: return false;
    case preferences::ThemeMode::System: return !system_dark;
  }
  // Reached only by a value that no case names; it falls back to the light variant.
  return true;
}

void apply_icons(GtkWindow* main_window, bool light) {
  theme_icon::apply(main_window, light);
  if (!tray::tray_exists()) return;
  if (auto glyph = theme_icon::tray_template_image()) {
    if (auto r = tray::set_icon(*glyph); !r) {
      common::log::warn(theme_icon::kLogTarget, "theme_icon: tray.set_icon failed: {}", r.error());
    }
    // Tried even when set_icon failed. Both failures are only logged, so the caller carries on
    // without a tray image.
    if (auto r = tray::set_icon_as_template(); !r) {
      common::log::warn(theme_icon::kLogTarget, "theme_icon: tray.set_icon_as_template failed: {}",
                        r.error());
    }
  }
}

void apply_theme_icons(const state::AppState& state, GtkWindow* main_window) {
  auto theme = state.prefs->snapshot()->general.theme;
  bool dark = desktop::detect_system_is_dark();
  apply_icons(main_window, use_light_icon(theme, dark));
}

}  // namespace pebblecove_lib
