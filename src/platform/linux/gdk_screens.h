#pragma once
// The screen layout from GDK (main thread), in physical root pixels: the
// primary monitor (else the first) with its work area, and every monitor.

#include "platform/activation_ports.h"

namespace platform::linux {

class GdkScreens : public Screens {
 public:
  ScreenLayout layout() const override;
};

}  // namespace platform::linux
