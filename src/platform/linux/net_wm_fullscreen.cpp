/*
 * Polls over a private X connection in two steps: the root names the active window, then that
 * window's state atoms are searched for the full-screen one. A failed read gives an empty list,
 * which ends in false.
 */
#include "platform/linux/net_wm_fullscreen.h"

#include <vector>

#include "platform/linux/own_display.h"

// X11 after our headers: Xlib defines Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::linux {
namespace {

// The property's 32-bit items (XIDs and atoms come as longs).
std::vector<unsigned long> property(Display* d, Window w, Atom name, Atom type, long max_items) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, name, 0, max_items, False, type, &actual, &format, &count, &after, &data) != Success) {
    return out;
  }
  // Success is not enough: an absent property or one of another type also returns it, without
  // items.
  if (data && actual == type && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

NetWmFullscreen::~NetWmFullscreen() { close_own_display(display_); }

bool NetWmFullscreen::poll() {
  if (!tried_) {
    // Set before the open, so a failed open is not tried again on every poll.
    tried_ = true;
    display_ = open_own_display(&lost_);
  }
  if (!display_ || lost_) return false;
  Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
  Atom fullscreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
  auto window = property(display_, DefaultRootWindow(display_), active, XA_WINDOW, 1);
  // The connection may have been lost during the read just made, so lost_ is checked again.
  if (window.empty() || window[0] == None || lost_) return false;
  for (unsigned long atom : property(display_, window[0], state, XA_ATOM, 64)) {
    if (atom == fullscreen) return true;
  }
  return false;
}

}  // namespace platform::linux
