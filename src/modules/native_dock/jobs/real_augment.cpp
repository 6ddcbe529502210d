/*
 * Passes each augment request on to the archive, image or document converter and returns that
 * call's result unchanged. Metadata removal is the exception: it runs through strip_, which may be
 * unset, so it alone can fail before any work begins.
 */
#include "modules/augment/archive/archive.h"
#include "modules/augment/convert/document/convert.h"
#include "modules/augment/convert/image/convert.h"
#include "modules/native_dock/jobs/augment_port.h"

namespace native_dock::jobs {

ItemResult RealAugment::extract_zip(const stash::StashItem& item) { return augment::archive::extract_zip(item); }

ItemResult RealAugment::compress_to_zip(const stash::StashItem& item) {
  return augment::archive::compress_to_zip(item);
}

ItemResult RealAugment::convert_image(const stash::StashItem& item, const std::filesystem::path& source,
                                      augment::ImageFormat format, uint8_t quality,
                                      std::optional<uint32_t> max_dimension, const std::filesystem::path& root) {
  return augment::image::convert(item, source, format, quality, max_dimension, root);
}

ItemResult RealAugment::convert_document(const stash::StashItem& item, const std::filesystem::path& source,
                                         augment::DocumentFormat format, const std::filesystem::path& root) {
  return augment::document::convert(item, source, format, root);
}

common::Result<uint64_t, std::string> RealAugment::strip_image_metadata(const std::string& path) {
  // An unset strip_ becomes an ordinary error result, so the caller handles it like a failed
  // removal and the call below is made only when there is something to call.
  if (!strip_) return common::err(std::string("metadata removal is not available"));
  return strip_(path);
}

}  // namespace native_dock::jobs
