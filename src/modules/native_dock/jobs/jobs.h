#pragma once
// The dock's background jobs on one item: Extract, Compress, Remove
// Metadata, Convert as a quick preset, and Duplicate. The workers run off
// the main thread and touch only the stash, the notices and the events.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "modules/augment/conversion_types.h"
#include "modules/native_dock/jobs/augment_port.h"
#include "modules/stash/manager.h"
#include "platform/dock_ports.h"

namespace native_dock::jobs {

inline constexpr const char* kJobThreadName = "pebblecove-dock-job";
inline constexpr const char* kItemRemoved = "The item was removed while this ran.";
inline constexpr const char* kAnotherJob = "Another job on this item is still running.";

enum class JobKind { Extract, Compress, StripMetadata };

// The size change of a conversion: "done" from 0 bytes, else the signed
// whole percentage ("-63%", "+0%").
std::string change_text(uint64_t old_size, uint64_t new_size);

// The failure notice of a job on the item named `name`.
platform::DockNotice failure_notice(JobKind kind, const std::string& name, const std::string& error);
platform::DockNotice conversion_failure(const std::string& name, const std::string& error);

struct JobInput {
  std::shared_ptr<platform::Host> host;
  std::shared_ptr<stash::StashManager> stash;
  std::shared_ptr<Augment> augment;
  stash::StashItem item;
};

// Workers; the item is marked converting before they start.
void extract_or_compress_worker(const JobInput& job, JobKind kind);
void metadata_worker(const JobInput& job);
void run_single_conversion(const JobInput& job, const augment::ConversionKind& kind);
void duplicate_worker(const std::shared_ptr<platform::Host>& host, const std::shared_ptr<platform::MainQueue>& main,
                      const std::shared_ptr<stash::StashManager>& stash,
                      const std::shared_ptr<std::atomic<uint32_t>>& pending_adds, const std::string& staged_path);

// Marks the item, announces the spinner and starts the job's thread; a job
// already running on the item, or a thread that cannot start, is reported
// as the job's failure (`busy`) or undone.
void start_item_job(const JobInput& input, const platform::DockNotice& busy, platform::Spawner* spawner,
                    std::function<void(JobInput)> worker);
// Stages another copy of the item's staged file on the pool, counted as a
// pending add until it is in the stash.
void start_duplicate(const std::shared_ptr<platform::Host>& host, const std::shared_ptr<platform::MainQueue>& main,
                     const std::shared_ptr<stash::StashManager>& stash,
                     const std::shared_ptr<std::atomic<uint32_t>>& pending_adds, platform::Spawner* spawner,
                     const stash::StashItem& item);

}  // namespace native_dock::jobs
