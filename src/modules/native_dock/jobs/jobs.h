#pragma once
// The dock's background work on one item: Extract, Compress, Remove
// Metadata and Convert as a quick preset are item jobs (modules/item_jobs);
// Duplicate copies the item on the dock's pool.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "modules/notices/announcer.h"
#include "modules/preferences/conversion_types.h"
#include "modules/stash/manager.h"
#include "platform/dock_ports.h"

namespace native_dock::jobs {

// A new item from the staged copy at the end of the list; a failure is
// silent. Then the list, the count of pending adds and the redraw.
void duplicate_worker(notices::Announcer& announcer, const std::shared_ptr<platform::MainQueue>& main,
                      const std::shared_ptr<stash::StashManager>& stash,
                      const std::shared_ptr<std::atomic<uint32_t>>& pending_adds, const std::string& staged_path);

}  // namespace native_dock::jobs
