#pragma once
// Converting stash items: the batch job (convert_stash_items and
// convert_stash_item answer a job id at once; the batch, on the item-job
// pool, fans the items out over the process's one data-parallel pool as item
// jobs' steps and reports through
// "conversion-progress" and one history entry) and the size estimate of
// one item under a target (estimate_conversion, asynchronous).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "dispatch/row.h"
#include "modules/preferences/conversion_types.h"

namespace framework {
class App;
}
namespace state {
class AppState;
}

namespace commands {

enum class ConversionPhase { Started, Progress, Done, Error };

// "started", "progress", "done", "error"
const char* to_string(ConversionPhase phase);

// The payload of "conversion-progress".
struct ConversionProgress {
  std::string job_id;
  uint32_t completed = 0;
  uint32_t total = 0;
  std::string current_name;
  ConversionPhase phase = ConversionPhase::Started;
  std::optional<std::string> message;
  int64_t delta_bytes = 0;

  // {"jobId", "completed", "total", "currentName", "phase", "message", "deltaBytes"}
  nlohmann::ordered_json serialize() const;
};

// |delta| / 1024 with one decimal, an exact tie to the even digit.
std::string kb_text(int64_t delta_bytes);

// The summary entry's title and message for a finished job.
struct JobSummary {
  bool all_failed = false;
  std::string title;
  std::optional<std::string> message;
};
JobSummary summarize(uint32_t total, const std::vector<std::string>& failures, int64_t delta_bytes);

// The job id, or "No items to convert". Ids absent from the stash now are
// passed over; an id already being worked on (by another job, or repeated
// here) is recorded as a failure.
common::Result<std::string, std::string> convert_stash_items(framework::App& app,
                                                             const std::shared_ptr<state::AppState>& state,
                                                             const std::vector<std::string>& ids,
                                                             const augment::ConversionKind& options);

// {"bytes", "before"} of converting the item to the target, nothing written.
common::Result<nlohmann::ordered_json, std::string> estimate_conversion(const state::AppState& state,
                                                                        const std::string& id,
                                                                        const augment::ConversionKind& options);

// convert_stash_items, convert_stash_item, estimate_conversion (asynchronous).
std::vector<dispatch::Row> convert_rows();

}  // namespace commands
