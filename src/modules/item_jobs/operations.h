#pragma once
// What the item jobs do to an item's files, as a port: the real one calls
// the augment module, tests give their own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/result.h"
#include "modules/preferences/conversion_types.h"
#include "modules/augment/error.h"
#include "modules/stash/types.h"

namespace item_jobs {

using ItemResult = common::Result<stash::StashItem, augment::AugmentError>;

struct Operations {
  virtual ~Operations() = default;
  virtual ItemResult extract_zip(const stash::StashItem& item) = 0;
  virtual ItemResult compress_to_zip(const stash::StashItem& item) = 0;
  // The item converted from `source` into a new folder under `root`.
  virtual ItemResult convert(const stash::StashItem& item, const std::filesystem::path& source,
                             const augment::ConversionKind& kind, const std::filesystem::path& root) = 0;
  // The file's new size, or the error text.
  virtual common::Result<uint64_t, std::string> strip_image_metadata(const std::string& path) = 0;
};

// The augment module's archive, conversion and metadata routines.
std::shared_ptr<Operations> real_operations();

}  // namespace item_jobs
