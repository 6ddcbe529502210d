#pragma once
// Bringing the settings window "main" to the front.

namespace framework {
class App;
}

namespace tray {

// Unminimises and shows "main", activates the program and focuses the
// window; warns when there is no "main". Any thread: the work is posted
// to the main thread.
void bring_main_window_forward(framework::App& app);

}  // namespace tray
