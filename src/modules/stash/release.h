#pragma once
// Results of releasing an item and of an expiry pass, and the put-back of a
// staged copy at the item's source path.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/sys_error.h"
#include "modules/stash/types.h"

namespace stash {

struct ReleaseOutcome {
  enum class Kind { Released, RemovedOnly, RestoreFailed, NotFound };

  Kind kind = Kind::NotFound;
  std::string name;   // every kind but NotFound
  std::string path;   // Released
  std::string error;  // RestoreFailed

  static ReleaseOutcome released(std::string name, std::string path);
  static ReleaseOutcome removed_only(std::string name);
  static ReleaseOutcome restore_failed(std::string name, std::string error);
  static ReleaseOutcome not_found();

  // {"kind": "released"|"removedOnly"|"restoreFailed"|"notFound", then the
  // kind's own fields: "name", "path", "error"}.
  nlohmann::ordered_json to_json() const;

  friend bool operator==(const ReleaseOutcome&, const ReleaseOutcome&) = default;
};

struct SweepReport {
  uint64_t expired = 0;
  uint64_t restored = 0;
  uint64_t restore_failed = 0;

  friend bool operator==(const SweepReport&, const SweepReport&) = default;
};

namespace manager {

// Puts the staged copy back at the item's source path when nothing is there
// any more. Value: the source path when written, none when there was nothing
// to do. Never overwrites and never writes through a link at the source path.
common::Result<std::optional<std::string>, common::IoError> try_restore_to_source(const StashItem& item);

}  // namespace manager
}  // namespace stash
