#pragma once
// Whether the active window is full screen: the _NET_WM_STATE of the root's
// _NET_ACTIVE_WINDOW holds _NET_WM_STATE_FULLSCREEN (no active window: no).
// Asks on a display of its own, opened on first use by the thread that
// polls; a lost display answers no.

#include <atomic>

#include "platform/activation_ports.h"

typedef struct _XDisplay Display;

namespace platform::linux {

class NetWmFullscreen : public FullscreenQuery {
 public:
  NetWmFullscreen() = default;
  NetWmFullscreen(const NetWmFullscreen&) = delete;
  NetWmFullscreen& operator=(const NetWmFullscreen&) = delete;
  ~NetWmFullscreen() override;
  bool poll() override;

 private:
  Display* display_ = nullptr;
  std::atomic<bool> lost_{false};
  bool tried_ = false;
};

}  // namespace platform::linux
