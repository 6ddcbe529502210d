#pragma once
// Starts the dock: the shared record, the thumbnail cache's redraw hook,
// and (posted, so at once on the main thread) the panel and the sentinel.

#include <memory>

#include "modules/native_dock/controller/controller.h"

namespace stash {
class StashManager;
}
namespace notices {
class Announcer;
}
namespace item_jobs {
class ItemJobs;
}

namespace native_dock::panel {

// Without an announcer nothing is announced; without a job service the
// dock's item jobs run the augment module on threads of the spawner.
DockController spawn(std::shared_ptr<stash::StashManager> stash, PreferencesSource prefs, platform::Ports ports,
                     std::shared_ptr<notices::Announcer> announcer = nullptr,
                     std::shared_ptr<item_jobs::ItemJobs> jobs = nullptr);

}  // namespace native_dock::panel
