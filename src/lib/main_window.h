#pragma once
// The settings window "main" only hides when closed, so the program keeps
// running in the status area.

typedef struct _GtkWindow GtkWindow;

namespace pebblecove_lib {

// Cancels every close request of `main` (the window manager's close, or
// Ctrl+W inside it) and hides the window instead.
void hide_main_on_close(GtkWindow* main);

}  // namespace pebblecove_lib
