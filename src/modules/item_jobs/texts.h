#pragma once
// The texts of the item jobs: their notices, the size change of a
// conversion and the refusals, one set for the commands and the dock.

#include <cstdint>
#include <string>

#include "modules/item_jobs/job.h"
#include "modules/notices/notice.h"

namespace item_jobs {

// The failure of a job whose item left the stash while it ran.
inline constexpr const char* kRemovedMeanwhile = "removed from the stash meanwhile";
// The refusal of a job on an item another job holds.
inline constexpr const char* kBusy = "already being worked on";
// The refusal of a job that no worker could take.
inline constexpr const char* kNoWorker = "no worker could take the job";
// Remove Metadata on an item without a staged copy.
inline constexpr const char* kNoStagedFile = "no staged file";

// "\"{name}\" is already being worked on": a command's answer.
std::string busy_answer(const std::string& name);

// The size change of a conversion: "done" from 0 bytes, else the signed
// whole percentage ("-63%", "+0%").
std::string change_text(uint64_t old_size, uint64_t new_size);

// A job's notices. `name` is the item's name when the job started; the
// replacement's name and size are the new ones.
notices::Notice success_notice(const Job& job, const std::string& name, uint64_t old_size,
                               const std::string& new_name, uint64_t new_size);
notices::Notice failure_notice(const Job& job, const std::string& name, const std::string& error);

}  // namespace item_jobs
