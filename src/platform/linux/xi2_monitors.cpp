/*
 * Turns raw XInput events into the engine's input events, on one thread and one X connection for
 * each monitor. run_monitor selects the events, then alternates between Reader::read, which drains
 * Xlib's queue, and a poll on the socket and the wake descriptor. The reader folds pending motion
 * into one move and sends everything through its outbox. Xi2Monitors keeps the monitors in a map
 * under mu_ and stops one by writing to its descriptor, joining the thread and only then closing
 * the descriptor.
 */
#include "platform/linux/xi2_monitors.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "common/log.h"
#include "common/thread.h"
#include "common/thread_name.h"
#include "platform/linux/own_display.h"
#include "platform/linux/x_keys.h"

// X11 after our headers: Xlib defines Status.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace platform::linux {

// Owns the descriptor; the thread only borrows its number. Closing before the join could let the
// number be reused while the thread still polls it.
struct Xi2Monitors::Monitor {
  int wake_fd = -1;
  std::thread thread;
};

namespace {

constexpr const char* kTarget = "activation";

bool has_xi22(Display* d, int* opcode) {
  int event = 0, error = 0;
  if (!XQueryExtension(d, "XInputExtension", opcode, &event, &error)) return false;
  // These go in as the version wanted and come back as the one the server supports: 2.0 fails the
  // test below, 2.2 passes.
  int major = 2, minor = 2;
  if (XIQueryVersion(d, &major, &minor) != Success) return false;
  return major > 2 || (major == 2 && minor >= 2);
}

bool caps_locked(Display* d) {
  XkbStateRec state;
  if (XkbGetState(d, XkbUseCoreKbd, &state) != Success) return false;
  return (state.locked_mods & LockMask) != 0;
}

class Reader {
 public:
  Reader(Display* d, InputChannel::Sender sender, ScreenPoint origin)
      : d_(d), origin_(origin), caps_(caps_locked(d)), outbox_(std::move(sender), [this] { return keys_down(); }) {}

  // Reads what the display has; a motion waits to be sent once for all.
  // Round trips (the pointer, the keymap) may queue events: read until the
  // queue stays empty.
  void read(int opcode, const std::atomic<bool>& lost) {
    while (!lost) {
      while (!lost && XPending(d_) > 0) {
        XEvent ev;
        XNextEvent(d_, &ev);
        XGenericEventCookie* cookie = &ev.xcookie;
        // The data is fetched last, so an event skipped here has none to free; each successful
        // fetch needs the XFreeEventData below.
        if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(d_, cookie)) continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        handle(raw->evtype, static_cast<unsigned>(raw->detail));
        XFreeEventData(d_, cookie);
      }
      if (moved_ && !lost) send_move();
      // XQLength counts events already taken off the socket, such as those that came in with the
      // pointer's reply. Poll would not report them, so returning now would leave them waiting for
      // the next input.
      if (lost || XQLength(d_) == 0) return;
    }
  }

 private:
  void handle(int type, unsigned detail) {
    switch (type) {
      case XI_RawMotion:
        moved_ = true;
        return;
      case XI_RawButtonPress:
      case XI_RawButtonRelease:
        if (detail != 1) return;
        // Pending motion goes out first, which keeps the move ahead of the button event that
        // followed it.
        if (moved_) send_move();
        send(type == XI_RawButtonPress ? InputEvent::button_press() : InputEvent::button_release());
        // A position follows the button as well, so a click with no motion before it still tells
        // where the pointer is.
        send_move();
        return;
      case XI_RawKeyPress:
      case XI_RawKeyRelease: {
        if (moved_) send_move();
        if (detail == kCapsLockKeycode) {
          // The lock's state, reported as it turns on and off.
          bool now = caps_locked(d_);
          // Press and release both come here, and only a change of the lock counts. If a press
          // turns it on, key_press is sent and the release that follows sends nothing; whichever
          // event later turns it off sends key_release.
          if (now != caps_) {
            caps_ = now;
            send(now ? InputEvent::key_press(InputKey::CapsLock) : InputEvent::key_release(InputKey::CapsLock));
          }
          return;
        }
        auto key = keycode_to_key(detail);
        if (!key) return;
        send(type == XI_RawKeyPress ? InputEvent::key_press(*key) : InputEvent::key_release(*key));
        return;
      }
      default:
        return;
    }
  }

  void send(InputEvent e) {
    e.time = std::chrono::system_clock::now();
    outbox_.send(e);
  }

  // The pointer now, relative to the primary monitor; nothing when it is
  // on another screen.
  void send_move() {
    // Cleared before the query, so a pointer on another screen drops the motion instead of
    // retrying it.
    moved_ = false;
    Window root_ret = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d_, DefaultRootWindow(d_), &root_ret, &child, &rx, &ry, &wx, &wy, &mask)) return;
    // With the origin at x 1920, a pointer at 2000 is sent as 80; one at 1900 gives -20.
    send(InputEvent::mouse_move(rx - origin_.x, ry - origin_.y));
  }

  KeySet keys_down() {
    char map[32] = {};
    XQueryKeymap(d_, map);
    KeySet keys = keys_in_keymap(map);
    if (caps_locked(d_)) keys.set(bit(InputKey::CapsLock));
    return keys;
  }

  Display* d_;
  ScreenPoint origin_;
  bool caps_;
  bool moved_ = false;
  MonitorOutbox outbox_;
};

void run_monitor(uint64_t id, int wake_fd, InputChannel::Sender sender, ScreenPoint origin) {
  // Must outlive the display, as the flag is how a lost connection is reported to the loops below.
  std::atomic<bool> lost{false};
  Display* d = open_own_display(&lost);
  if (!d) {
    common::log::warn(kTarget, "activation: {} {}: no X display", kMonitorThreadName, id);
    std::fprintf(stderr, "%s\n", kHooksNoGlobalInput);
    return;
  }
  int opcode = 0;
  if (!has_xi22(d, &opcode)) {
    common::log::warn(kTarget, "activation: {} {}: no XInput 2.2", kMonitorThreadName, id);
    std::fprintf(stderr, "%s\n", kHooksNoGlobalInput);
    close_own_display(d);
    return;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  for (int type : {XI_RawMotion, XI_RawButtonPress, XI_RawButtonRelease, XI_RawKeyPress, XI_RawKeyRelease}) {
    XISetMask(bits, type);
  }
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
  XFlush(d);

  Reader reader(d, std::move(sender), origin);
  pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_fd, POLLIN, 0}};
  while (!lost) {
    // Reading comes before polling, since events already queued by Xlib do not make the socket
    // readable.
    reader.read(opcode, lost);
    if (lost) break;
    // An interrupted poll may leave these unwritten, so old values must not be taken for a wake.
    fds[0].revents = fds[1].revents = 0;
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents) break;
  }
  if (lost) common::log::warn(kTarget, "activation: {} {}: the X display was lost", kMonitorThreadName, id);
  close_own_display(d);
}

}  // namespace

Xi2Monitors::Xi2Monitors() = default;

Xi2Monitors::~Xi2Monitors() {
  std::map<uint64_t, std::unique_ptr<Monitor>> all;
  {
    std::lock_guard lock(mu_);
    // The map is emptied under the lock, but the joins below run without it.
    all.swap(monitors_);
  }
  for (auto& [id, m] : all) {
    // An eventfd takes an 8-byte count. The thread never reads it, so the descriptor stays
    // readable and a wake written before the thread reaches poll is not missed.
    uint64_t one = 1;
    (void)!write(m->wake_fd, &one, sizeof one);
    if (m->thread.joinable()) m->thread.join();
    close(m->wake_fd);
  }
}

bool Xi2Monitors::trusted() {
  std::atomic<bool> lost{false};
  Display* d = open_own_display(&lost);
  if (!d) return false;
  int opcode = 0;
  bool ok = has_xi22(d, &opcode);
  close_own_display(d);
  return ok;
}

void Xi2Monitors::add(uint64_t id, InputChannel::Sender sender, ScreenPoint origin) {
  auto m = std::make_unique<Monitor>();
  m->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m->wake_fd < 0) return;  // the sender goes: the engine sees no monitors
  m->thread = common::start_thread(kMonitorThreadName, [id, fd = m->wake_fd, sender = std::move(sender), origin]() mutable {
    run_monitor(id, fd, std::move(sender), origin);
  });
  std::lock_guard lock(mu_);
  monitors_[id] = std::move(m);
}

// Blocks until the thread has ended, so it must not be called from that thread. An unknown id does
// nothing.
void Xi2Monitors::remove(uint64_t id) {
  std::unique_ptr<Monitor> m;
  {
    std::lock_guard lock(mu_);
    auto it = monitors_.find(id);
    if (it == monitors_.end()) return;
    m = std::move(it->second);
    monitors_.erase(it);
  }
  uint64_t one = 1;
  (void)!write(m->wake_fd, &one, sizeof one);
  if (m->thread.joinable()) m->thread.join();
  close(m->wake_fd);
}

}  // namespace platform::linux
