/*
 * Builds the wording shown for item jobs. Both notice builders switch on the job's kind and let
 * Convert leave the switch, so the conversion text comes from the code after it, where change_text
 * supplies the size part. The results depend on the arguments alone.
 */
#include "modules/item_jobs/texts.h"

#include <fmt/format.h>

#include "modules/augment/convert/classify.h"

namespace item_jobs {

std::string busy_answer(const std::string& name) { return fmt::format("\"{}\" is {}", name, kBusy); }

// From 1000 to 370 bytes the change is -630, and -63000 / 1000 gives "-63%".
std::string change_text(uint64_t old_size, uint64_t new_size) {
  if (old_size == 0) return "done";
  // Signed, since a smaller new size would wrap around in uint64_t.
  const int64_t change = static_cast<int64_t>(new_size) - static_cast<int64_t>(old_size);
  // Multiplied before dividing, or a change smaller than the old size would come out as 0.
  // Division truncates toward zero, so 1000 to 995 bytes gives 0 and reads "+0%".
  const int64_t pct = change * 100 / static_cast<int64_t>(old_size);
  return fmt::format("{}{}%", pct < 0 ? "-" : "+", pct < 0 ? -pct : pct);
}

notices::Notice success_notice(const Job& job, const std::string& name, uint64_t old_size,
                               const std::string& new_name, uint64_t new_size) {
  using notices::Notice;
  switch (job.kind) {
    case JobKind::Extract:
      return Notice::info(fmt::format("Extracted \"{}\"", name), fmt::format("Unpacked into {}.", new_name));
    case JobKind::Compress:
      return Notice::info(fmt::format("Zipped \"{}\"", name), fmt::format("Saved as {}.", new_name));
    case JobKind::StripMetadata: return Notice::info(fmt::format("Cleaned \"{}\"", name), "Removed embedded metadata.");
    case JobKind::Convert: break;
  }
  // The conversion may be unset, and then the label stays empty.
  const std::string label = job.conversion ? augment::convert::short_label(*job.conversion) : std::string();
  return Notice::info(fmt::format("Converted to {}", label),
                      fmt::format("{} ({})", new_name, change_text(old_size, new_size)));
}

notices::Notice failure_notice(const Job& job, const std::string& name, const std::string& error) {
  using notices::Notice;
  switch (job.kind) {
    case JobKind::Extract: return Notice::warn(fmt::format("Couldn't extract \"{}\"", name), error);
    case JobKind::Compress: return Notice::warn(fmt::format("Couldn't zip \"{}\"", name), error);
    case JobKind::StripMetadata: return Notice::warn(fmt::format("Couldn't clean \"{}\"", name), error);
    case JobKind::Convert: break;
  }
  return Notice::warn("Conversion failed", fmt::format("{}: {}", name, error));
}

}  // namespace item_jobs
