#pragma once
// Which icon variant the theme preference asks for, and applying the icons.

#include "modules/preferences/enums.h"

typedef struct _GtkWindow GtkWindow;

namespace state {
class AppState;
}

namespace pebblecove_lib {

// "light": true; "dark": false; "system": true unless the desktop is dark.
bool use_light_icon(preferences::ThemeMode theme, bool system_dark);

// The window and default icons, then the menu-bar image handed to the tray
// when it exists. Main thread.
void apply_icons(GtkWindow* main_window, bool use_light_icon);

// Reads the theme, asks the desktop whether it is dark (always), and
// applies the icons. Main thread.
void apply_theme_icons(const state::AppState& state, GtkWindow* main_window);

}  // namespace pebblecove_lib
