/*
 * Posts a task to the main thread that looks up the main window and then restores, shows and
 * focuses it, in that order.
 */
#include "modules/tray/bring_forward.h"

#include <gtk/gtk.h>

#include "framework/app.h"
#include "framework/main_thread.h"
#include "common/log.h"
#include "modules/tray/menu.h"

namespace tray {

void bring_main_window_forward(framework::App& app) {
  // The task holds a reference to `app`, so `app` must still exist when the main loop runs it,
  // which may be after this call has returned.
  framework::post([&app] {
    framework::Window* main = app.window("main");
    if (!main) {
      common::log::warn(kLogTarget, "bring_main_window_forward: main window not found");
      return;
    }
    (void)main->unminimize();
    (void)main->show();
    (void)main->set_focus();
  });
}

}  // namespace tray
