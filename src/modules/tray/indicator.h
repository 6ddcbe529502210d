#pragma once
// The menu-bar icon on the desktop's status area (Ayatana AppIndicator).

#include <optional>
#include <string>

#include "common/result.h"
#include "modules/theme_icon/icon_bitmap.h"
#include "modules/tray/menu.h"

typedef struct _GtkMenu GtkMenu;

namespace tray {

// The menu-bar glyph's icon name, as installed in the hicolor theme.
inline constexpr const char* kSymbolicIconName = "com.pebblecove.desktop-tray-symbolic";

// Failures are answered as their display text.
// Builds the icon and its menu once (main thread). The image is the
// menu-bar template image, else `fallback` (the default window icon, not
// as a template), else none. Clicks run `actions`.
common::Status<std::string> setup_tray(Actions actions, const std::optional<theme_icon::IconBitmap>& template_image,
                                     const std::optional<theme_icon::IconBitmap>& fallback);

// Whether the icon was built.
bool tray_exists();

// The icon's menu, once built (null before).
GtkMenu* tray_menu();

// Replaces the icon's image (main thread).
common::Status<std::string> set_icon(const theme_icon::IconBitmap& image);

// Shows the current image as a template: the menu-bar glyph by its
// symbolic icon name, which the status area draws in its panel's text
// colour (an image set by set_icon alone is shown as it is).
common::Status<std::string> set_icon_as_template();

}  // namespace tray
