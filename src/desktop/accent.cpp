/*
 * Reads a named theme colour through a throwaway GTK label and converts its channels to bytes. The
 * display and thread checks must come before the label is created.
 */
#include "desktop/accent.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace desktop {

// Clamping comes first because casting an out-of-range double is undefined. An input of 0.5 gives
// 127.5, which rounds to 128.
uint8_t channel_byte(double v) { return static_cast<uint8_t>(std::round(std::clamp(v, 0.0, 1.0) * 255.0)); }

std::optional<Rgb> read_system_accent() {
  if (!gdk_display_get_default() || !g_main_context_is_owner(g_main_context_default())) return std::nullopt;
  // A widget's style context resolves the theme's named colours.
  GtkWidget* probe = gtk_label_new("");
  // A new widget has a floating reference; sinking it makes it ours, to be released by the unref
  // after destroy.
  g_object_ref_sink(probe);
  GdkRGBA c;
  const bool found = gtk_style_context_lookup_color(gtk_widget_get_style_context(probe), "theme_selected_bg_color", &c);
  gtk_widget_destroy(probe);
  g_object_unref(probe);
  if (!found) return std::nullopt;
  return Rgb{channel_byte(c.red), channel_byte(c.green), channel_byte(c.blue)};
}

}  // namespace desktop
