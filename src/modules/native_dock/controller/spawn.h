#pragma once
// Starts the dock: the shared record, the thumbnail cache's redraw hook,
// and (posted, so at once on the main thread) the panel and the sentinel.

#include "modules/native_dock/controller/controller.h"
#include "modules/native_dock/jobs/augment_port.h"

namespace native_dock::panel {

// Without `augment` the jobs use the augment module and cannot remove
// metadata; the program hands in a jobs::RealAugment.
DockController spawn(std::shared_ptr<stash::StashManager> stash, PreferencesSource prefs, platform::Ports ports,
                     std::shared_ptr<jobs::Augment> augment = nullptr);

}  // namespace native_dock::panel
