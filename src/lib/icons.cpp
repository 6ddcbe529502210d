#include "lib/icons.h"

#include "desktop/system_dark.h"
#include "modules/theme_icon/apply.h"
#include "state/app_state.h"

namespace pebblecove_lib {

bool use_light_icon(preferences::ThemeMode theme, bool system_dark) {
  switch (theme) {
    case preferences::ThemeMode::Light: return true;
    case preferences::ThemeMode::Dark: return false;
    case preferences::ThemeMode::System: return !system_dark;
  }
  return true;
}

void apply_theme_icons(const state::AppState& state, GtkWindow* main_window) {
  auto theme = state.prefs->snapshot()->general.theme;
  bool dark = desktop::detect_system_is_dark();
  theme_icon::apply(main_window, use_light_icon(theme, dark));
}

}  // namespace pebblecove_lib
