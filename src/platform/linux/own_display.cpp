/*
 * Keeps a locked set of the connections opened here, which the process-wide Xlib handlers consult:
 * errors on these are swallowed, others go on to the handlers installed before. The lost flag must
 * outlive its connection.
 */
#include "platform/linux/own_display.h"

#include <mutex>
#include <set>



// X11 after our headers: Xlib defines Status.
#include <X11/Xlib.h>

namespace platform::linux {
namespace {

std::mutex mu;
std::set<Display*> owned;
XIOErrorHandler previous_io = nullptr;
XErrorHandler previous_error = nullptr;

bool is_owned(Display* display) {
  std::lock_guard lock(mu);
  return owned.count(display) > 0;
}

int on_io_error(Display* display) {
  if (is_owned(display)) return 0;  // its exit handler follows
  return previous_io ? previous_io(display) : 0;
}

int on_error(Display* display, XErrorEvent* error) {
  if (is_owned(display)) return 0;
  return previous_error ? previous_error(display, error) : 0;
}

// Stands in for Xlib's default exit handler, which ends the process.
void on_io_error_exit(Display*, void* lost) { static_cast<std::atomic<bool>*>(lost)->store(true); }

}  // namespace

Display* open_own_display(std::atomic<bool>* lost) {
  // A second install would save our own handlers as the previous ones, and they would call
  // themselves without end.
  static std::once_flag installed;
  std::call_once(installed, [] {
    previous_io = XSetIOErrorHandler(on_io_error);
    previous_error = XSetErrorHandler(on_error);
  });
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  {
    std::lock_guard lock(mu);
    owned.insert(display);
  }
  XSetIOErrorExitHandler(display, on_io_error_exit, lost);
  return display;
}

void close_own_display(Display* display) {
  if (!display) return;
  // Erased only after the close, so errors that arrive during it still count as owned.
  XCloseDisplay(display);
  std::lock_guard lock(mu);
  owned.erase(display);
}

}  // namespace platform::linux
