/*
 * Follows the ownership of XdndSelection on GDK's X connection and publishes what it learns as
 * flags. Initialising installs an event filter; an ownership notice passes through it to
 * owner_changed, which either finds the URI type in the owner's property at once or asks for
 * TARGETS, whose answer returns through the same filter. Both paths end in begin_file_drag, whose
 * timer polls the button until it is released. The atomics and the locked strip serve flags(),
 * while the X and GDK members stay on the main thread.
 */
#include "platform/linux/xdnd_sentinel.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "common/log.h"

// X11 after our headers: Xlib defines Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace platform::linux {

namespace {
constexpr const char* kTarget = "drag_sentinel";
constexpr guint kReleasePollMs = 20;
}  // namespace

// Shared ownership lets a task posted by set_armed outlive the sentinel. The GDK filter and the
// timer hold only a raw pointer to it, so both must be gone before the state is.
struct XdndSentinel::State {
  std::function<ScreenRect()> strip_source;
  std::shared_ptr<MainQueue> main;
  std::atomic<bool> active{false};
  std::atomic<bool> armed{false};
  std::atomic<bool> file_drag{false};
  mutable std::mutex strip_mu;
  ScreenRect strip;

  // Main thread only.
  GdkDisplay* gdk_display = nullptr;
  Display* x = nullptr;
  // The server assigns extension event numbers at run time; XFixesSelectionNotify is an offset
  // from this base.
  int fixes_event = 0;
  Window helper = None;
  Atom xdnd_selection = None, type_list = None, targets = None, uri_list = None, reply = None;
  guint release_poll = 0;

  bool button_down() const {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // The query fails when the pointer is on another X screen, and that counts as the button being
    // up.
    if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    return (mask & Button1Mask) != 0;
  }

  // The atoms of a property, read with X errors trapped (the window may be gone).
  std::vector<Atom> atoms(Window w, Atom name, bool remove) const {
    std::vector<Atom> out;
    gdk_x11_display_error_trap_push(gdk_display);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length limit is in 32-bit units, so at most 1024 atoms are read.
    if (XGetWindowProperty(x, w, name, 0, 1024, remove ? True : False, XA_ATOM, &actual, &format, &count, &after,
                           &data) == Success &&
        data && actual == XA_ATOM && format == 32) {
      // Xlib hands format 32 items over as longs, 8 bytes each on 64-bit Linux, so reading them as
      // 32-bit integers would split every atom in two.
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      out.assign(items, items + count);
    }
    if (data) XFree(data);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return out;
  }

  bool has_uri_list(const std::vector<Atom>& list) const {
    for (Atom a : list) {
      if (a == uri_list) return true;
    }
    return false;
  }

  void begin_file_drag() {
    file_drag = true;
    // One timer at most: a second would overwrite the saved id and leave the first beyond the
    // reach of end_file_drag.
    if (!release_poll) release_poll = g_timeout_add(kReleasePollMs, &State::poll_release, this);
  }

  void end_file_drag() {
    file_drag = false;
    if (release_poll) g_source_remove(release_poll);
    release_poll = 0;
  }

  static gboolean poll_release(gpointer data) {
    auto* s = static_cast<State*>(data);
    if (s->button_down()) return G_SOURCE_CONTINUE;
    s->file_drag = false;
    // The return value below removes the timer, so the id is zeroed here; otherwise end_file_drag
    // would later remove a source that no longer exists.
    s->release_poll = 0;
    return G_SOURCE_REMOVE;
  }

  void owner_changed(Window owner, Time when) {
    // A new owner, or none, ends the previous drag first, so its flag cannot carry over to a
    // selection that holds no files.
    end_file_drag();
    if (owner == None || !button_down()) return;
    if (has_uri_list(atoms(owner, type_list, false))) {
      begin_file_drag();
      return;
    }
    gdk_x11_display_error_trap_push(gdk_display);
    // Asynchronous: the answer comes to the helper window as a SelectionNotify and is handled in
    // targets_arrived. The timestamp is that of the ownership change, which ties the request to
    // this owner.
    XConvertSelection(x, xdnd_selection, targets, reply, helper, when);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
  }

  void targets_arrived(const XSelectionEvent& e) {
    // None means the owner refused the conversion.
    if (e.property == None) return;
    // The property is read and deleted before the button is checked, so a late answer is cleaned
    // up too. The button is asked again because it may have been released while the answer was on
    // its way.
    if (has_uri_list(atoms(helper, e.property, true)) && button_down()) begin_file_drag();
  }

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* s = static_cast<State*>(data);
    auto* e = static_cast<XEvent*>(xevent);
    if (e->type == s->fixes_event + XFixesSelectionNotify) {
      const auto* n = reinterpret_cast<const XFixesSelectionNotifyEvent*>(e);
      if (n->selection == s->xdnd_selection) s->owner_changed(n->owner, n->selection_timestamp);
      return GDK_FILTER_CONTINUE;
    }
    if (e->type == SelectionNotify && e->xselection.requestor == s->helper) {
      s->targets_arrived(e->xselection);
      // Only the helper's own answers are swallowed; ownership notices go on to GDK, which may
      // want them as well.
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  bool watch() {
    gdk_display = gdk_display_get_default();
    if (!gdk_display || !GDK_IS_X11_DISPLAY(gdk_display)) return false;
    x = GDK_DISPLAY_XDISPLAY(gdk_display);
    int fixes_error = 0;
    if (!XFixesQueryExtension(x, &fixes_event, &fixes_error)) return false;
    xdnd_selection = XInternAtom(x, "XdndSelection", False);
    type_list = XInternAtom(x, "XdndTypeList", False);
    targets = XInternAtom(x, "TARGETS", False);
    uri_list = XInternAtom(x, "text/uri-list", False);
    reply = XInternAtom(x, "PEBBLECOVE_DRAG_TARGETS", False);
    // An input-only window that is never mapped: it only receives the
    // TARGETS answers and is no drop target.
    helper = XCreateWindow(x, DefaultRootWindow(x), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    XFixesSelectSelectionInput(x, DefaultRootWindow(x), xdnd_selection, XFixesSetSelectionOwnerNotifyMask);
    // The null window makes the filter see every event GDK receives, which is needed because GDK
    // does not know the helper window.
    gdk_window_add_filter(nullptr, &State::filter, this);
    XFlush(x);
    return true;
  }
};

XdndSentinel::XdndSentinel(std::function<ScreenRect()> strip, std::shared_ptr<MainQueue> main)
    : state_(std::make_shared<State>()) {
  state_->strip_source = std::move(strip);
  state_->main = std::move(main);
}

XdndSentinel::~XdndSentinel() {
  if (state_->active && state_->main && state_->main->is_main_thread()) {
    gdk_window_remove_filter(nullptr, &State::filter, state_.get());
    state_->end_file_drag();
  }
}

void XdndSentinel::init_on_current_thread() {
  State& s = *state_;
  if (s.active) return;
  if (!s.main || !s.main->is_main_thread()) {
    common::log::warn(kTarget, "drag_sentinel: init_on_current_thread called off main thread");
    return;
  }
  // The callback runs before the lock is taken, so readers of flags() never wait for it.
  ScreenRect strip = s.strip_source ? s.strip_source() : ScreenRect{};
  if (!s.watch()) return;
  {
    std::lock_guard lock(s.strip_mu);
    s.strip = strip;
  }
  // Set last, so update_sentinel and set_armed do nothing until the watch and the strip are in
  // place.
  s.active = true;
  common::log::info(kTarget, "drag_sentinel: initialised at ({}, {}) {}x{}", strip.x, strip.y, strip.width,
                    strip.height);
}

void XdndSentinel::update_sentinel() {
  State& s = *state_;
  if (!s.active) return;
  if (!s.main->is_main_thread()) {
    common::log::warn(kTarget, "drag_sentinel: update_sentinel called off-main; skipping reposition");
    return;
  }
  if (!s.strip_source) return;
  ScreenRect strip = s.strip_source();
  std::lock_guard lock(s.strip_mu);
  s.strip = strip;
}

SentinelFlags XdndSentinel::flags() const {
  // Each field is read on its own, so the result is not one atomic snapshot: file_drag may change
  // while the strip is being copied.
  SentinelFlags f;
  f.active = state_->active;
  f.armed = state_->armed;
  f.file_drag = state_->file_drag;
  std::lock_guard lock(state_->strip_mu);
  f.strip = state_->strip;
  return f;
}

void XdndSentinel::set_armed(bool armed) {
  if (!state_->active || !state_->main) return;
  // The flag changes when the main queue runs the task, so flags() may show the old value for a
  // while after this returns.
  state_->main->post([state = state_, armed] { state->armed = armed; });
}

}  // namespace platform::linux
