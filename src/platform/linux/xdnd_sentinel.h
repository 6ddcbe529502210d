#pragma once
// The drag sentinel on X11, without a window over the edge (one there would
// take other programs' drops): it watches who owns XdndSelection through
// XFixes on GDK's connection. A new owner while the left button is down
// whose targets (XdndTypeList or TARGETS) include text/uri-list starts a
// file drag; the left button's release ends it. The engine arms it while it
// sees a drag and reads its flags with the strip along the dock's edge.

#include <functional>
#include <memory>

#include "platform/activation_ports.h"
#include "platform/dock_ports.h"

namespace platform::linux {

class XdndSentinel : public Sentinel, public DragSentinel {
 public:
  // strip: the strip for the dock's current edge (main thread).
  XdndSentinel(std::function<ScreenRect()> strip, std::shared_ptr<MainQueue> main);
  ~XdndSentinel() override;

  // Main thread; once.
  void init_on_current_thread() override;
  // Main thread; moves the strip to the current edge.
  void update_sentinel() override;

  SentinelFlags flags() const override;
  void set_armed(bool armed) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform::linux
