#include "lib/main_window.h"

#include <gtk/gtk.h>

namespace pebblecove_lib {

namespace {

gboolean on_delete(GtkWidget* w, GdkEvent*, gpointer) {
  gtk_widget_hide(w);
  return TRUE;  // the window is not destroyed
}

// Runs before the window hands the key to the web view.
gboolean on_key(GtkWidget* w, GdkEventKey* e, gpointer) {
  GdkModifierType mods = gtk_accelerator_get_default_mod_mask();
  if ((e->state & mods) == GDK_CONTROL_MASK && (e->keyval == GDK_KEY_w || e->keyval == GDK_KEY_W)) {
    gtk_widget_hide(w);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void hide_main_on_close(GtkWindow* main) {
  if (!main) return;
  g_signal_connect(main, "delete-event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(main, "key-press-event", G_CALLBACK(on_key), nullptr);
}

}  // namespace pebblecove_lib
