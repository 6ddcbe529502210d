#pragma once
// The settings window "main" only hides when closed, so the program keeps
// running in the status area.

namespace framework {
class Window;
}

namespace pebblecove_lib {

// Cancels every close request of `main` and hides it instead; Ctrl+W inside
// the window is such a close request.
void hide_main_on_close(framework::Window& main);

}  // namespace pebblecove_lib
