/*
 * Connects the item jobs to the augment module: each call is passed straight to one of its
 * routines, and the result comes back unchanged. The object holds no state.
 */
#include "modules/item_jobs/operations.h"

#include "modules/augment/archive/archive.h"
#include "modules/augment/convert/document/convert.h"
#include "modules/augment/convert/image/convert.h"
#include "modules/augment/metadata/strip.h"

namespace item_jobs {

namespace {

class RealOperations : public Operations {
 public:
  ItemResult extract_zip(const stash::StashItem& item) override { return augment::archive::extract_zip(item); }
  ItemResult compress_to_zip(const stash::StashItem& item) override { return augment::archive::compress_to_zip(item); }
  ItemResult convert(const stash::StashItem& item, const std::filesystem::path& source,
                     const augment::ConversionKind& kind, const std::filesystem::path& root) override {
    // What is not an image kind is taken to be a document kind below, so a third sort of
    // conversion would need its own branch before that.
    if (const auto* image = kind.as_image()) {
      return augment::image::convert(item, source, image->format, image->quality, image->max_dimension, root);
    }
    return augment::document::convert(item, source, kind.as_document()->format, root);
  }
  common::Result<uint64_t, std::string> strip_image_metadata(const std::string& path) override {
    return augment::metadata::strip_image_metadata(path);
  }
};

}  // namespace

// Each call makes a new object, owned by its holders.
std::shared_ptr<Operations> real_operations() { return std::make_shared<RealOperations>(); }

}  // namespace item_jobs
