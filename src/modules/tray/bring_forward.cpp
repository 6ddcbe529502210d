#include "modules/tray/bring_forward.h"

#include <gtk/gtk.h>

#include "framework/app.h"
#include "framework/main_thread.h"
#include "common/log.h"
#include "modules/tray/menu.h"

// Last: Xlib defines macros (Status, ...) that clash with our names.
#include <gdk/gdkx.h>
#undef Status

namespace tray {

void activate_window(GtkWindow* window) {
  if (!window) return;
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
  if (w && GDK_IS_X11_WINDOW(w)) {
    gtk_window_present_with_time(window, gdk_x11_get_server_time(w));
  } else {
    gtk_window_present(window);
  }
}

void bring_main_window_forward(framework::App& app) {
  framework::post([&app] {
    framework::Window* main = app.window("main");
    if (!main) {
      common::log::warn(kLogTarget, "bring_main_window_forward: main window not found");
      return;
    }
    (void)main->unminimize();
    (void)main->show();
    activate_window(main->gtk_window());
    (void)main->set_focus();
  });
}

}  // namespace tray
