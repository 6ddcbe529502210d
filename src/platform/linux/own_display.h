#pragma once
// X connections of our own beside GDK's (the input monitors', the engine's
// full-screen queries). Losing one ends only its user: the process-wide I/O
// error handler (GDK's exits) is passed over for them, and `lost` is set.
// Protocol errors on them (a window gone meanwhile) are ignored; callers
// check what their requests answer.

#include <atomic>

typedef struct _XDisplay Display;

namespace platform::linux {

// None when no display can be opened.
Display* open_own_display(std::atomic<bool>* lost);
void close_own_display(Display* display);

}  // namespace platform::linux
