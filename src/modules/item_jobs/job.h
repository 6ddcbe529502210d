#pragma once
// One job on one stash item: what it does to the item's files.

#include <optional>

#include "modules/preferences/conversion_types.h"

namespace item_jobs {

enum class JobKind { Extract, Compress, StripMetadata, Convert };

struct Job {
  JobKind kind = JobKind::Extract;
  std::optional<augment::ConversionKind> conversion;  // Convert only

  static Job extract() { return {JobKind::Extract, std::nullopt}; }
  static Job compress() { return {JobKind::Compress, std::nullopt}; }
  static Job strip_metadata() { return {JobKind::StripMetadata, std::nullopt}; }
  static Job convert(augment::ConversionKind kind) { return {JobKind::Convert, std::move(kind)}; }
};

}  // namespace item_jobs
