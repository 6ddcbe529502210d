#include "lib/main_window.h"

#include <gtk/gtk.h>

#include "framework/window.h"

namespace pebblecove_lib {

namespace {

// Runs before the window hands the key to the web view.
gboolean on_key(GtkWidget*, GdkEventKey* e, gpointer window) {
  GdkModifierType mods = gtk_accelerator_get_default_mod_mask();
  if ((e->state & mods) == GDK_CONTROL_MASK && (e->keyval == GDK_KEY_w || e->keyval == GDK_KEY_W)) {
    static_cast<framework::Window*>(window)->close();
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void hide_main_on_close(framework::Window& main) {
  main.on_close_requested([](framework::Window& w) {
    w.hide();
    return true;  // kept: the window is not destroyed
  });
  if (GtkWindow* gtk = main.gtk_window()) g_signal_connect(gtk, "key-press-event", G_CALLBACK(on_key), &main);
}

}  // namespace pebblecove_lib
