#pragma once
// What the dock's jobs use of file augmentation, as a port: the real one
// calls the augment module (metadata stripping comes from the command
// layer through a function the program hands in), tests give their own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"
#include "modules/augment/error.h"
#include "modules/preferences/conversion_types.h"
#include "modules/stash/types.h"

namespace native_dock::jobs {

using ItemResult = common::Result<stash::StashItem, augment::AugmentError>;

struct Augment {
  virtual ~Augment() = default;
  virtual ItemResult extract_zip(const stash::StashItem& item) = 0;
  virtual ItemResult compress_to_zip(const stash::StashItem& item) = 0;
  virtual ItemResult convert_image(const stash::StashItem& item, const std::filesystem::path& source,
                                   augment::ImageFormat format, uint8_t quality,
                                   std::optional<uint32_t> max_dimension, const std::filesystem::path& root) = 0;
  virtual ItemResult convert_document(const stash::StashItem& item, const std::filesystem::path& source,
                                      augment::DocumentFormat format, const std::filesystem::path& root) = 0;
  // The file's new size, or the error text.
  virtual common::Result<uint64_t, std::string> strip_image_metadata(const std::string& path) = 0;
};

using StripFn = std::function<common::Result<uint64_t, std::string>(const std::string& path)>;

class RealAugment : public Augment {
 public:
  explicit RealAugment(StripFn strip) : strip_(std::move(strip)) {}
  ItemResult extract_zip(const stash::StashItem& item) override;
  ItemResult compress_to_zip(const stash::StashItem& item) override;
  ItemResult convert_image(const stash::StashItem& item, const std::filesystem::path& source,
                           augment::ImageFormat format, uint8_t quality, std::optional<uint32_t> max_dimension,
                           const std::filesystem::path& root) override;
  ItemResult convert_document(const stash::StashItem& item, const std::filesystem::path& source,
                              augment::DocumentFormat format, const std::filesystem::path& root) override;
  common::Result<uint64_t, std::string> strip_image_metadata(const std::string& path) override;

 private:
  StripFn strip_;
};

}  // namespace native_dock::jobs
