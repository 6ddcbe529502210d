#pragma once
// Bringing the settings window "main" to the front.

namespace framework {
class App;
}
typedef struct _GtkWindow GtkWindow;

namespace tray {

// Unminimises and shows "main", activates the program and focuses the
// window; warns when there is no "main". Any thread: the work is posted
// to the main thread.
void bring_main_window_forward(framework::App& app);

// Raises `window` and asks for the focus with the X server's time, so that
// focus-stealing prevention lets a request without a user event through.
void activate_window(GtkWindow* window);

}  // namespace tray
