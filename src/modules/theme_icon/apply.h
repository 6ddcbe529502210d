#pragma once
// Applying the program's icons to its windows: the "main" window's icon and
// the default icon of every window (what task bars and docks show). The
// menu-bar icon's image comes from images.h; the composition root hands it
// to the tray.

#include <cstdint>
#include <span>

typedef struct _GtkWindow GtkWindow;

namespace theme_icon {

inline constexpr const char* kIconThreadName = "pebblecove-icons";

// Starts rasterising the application icon on a thread of its own, so that
// apply() finds it ready; any thread, any number of times.
void prepare_app_icon();

// Main thread. `main_window` may be null. There is one variant of each
// image: `use_light_icon` selects nothing. While a prepared icon is still
// being drawn, the icons are applied from the main loop once it is done.
void apply(GtkWindow* main_window, bool use_light_icon);

// Sets premultiplied RGBA pixels as the default icon of every window. Does
// nothing off the main thread; warns when the buffer does not match.
void apply_dock_icon_rgba(std::span<const uint8_t> pixels, uint32_t width, uint32_t height);

}  // namespace theme_icon
