#pragma once
// The dock's background work on one item: Extract, Compress, Remove
// Metadata and Convert as a quick preset are item jobs (modules/item_jobs);
// Duplicate copies the item on the dock's pool.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "modules/item_jobs/service.h"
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

// Starts the job and shows the item as busy; a refusal (another job on the
// item, or no worker for it) is the job's failure notice.
void start_item_job(item_jobs::ItemJobs& jobs, notices::Announcer& announcer, const item_jobs::Job& job,
                    const stash::StashItem& item);

// Stages another copy of the item's staged file on the pool, counted as a
// pending add until it is in the stash.
void start_duplicate(const std::shared_ptr<notices::Announcer>& announcer,
                     const std::shared_ptr<platform::MainQueue>& main,
                     const std::shared_ptr<stash::StashManager>& stash,
                     const std::shared_ptr<std::atomic<uint32_t>>& pending_adds, platform::Spawner* spawner,
                     const stash::StashItem& item);

}  // namespace native_dock::jobs
