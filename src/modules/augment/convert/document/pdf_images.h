#pragma once
// PDF to Markdown or HTML with the PDF's embedded images written beside the
// document in an "images" folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "modules/augment/error.h"
#include "modules/preferences/conversion_types.h"
#include "modules/stash/types.h"

class QPDF;

namespace augment::document {

struct ExtractedImage {
  std::string bytes;  // the encoded image file
  std::string ext;    // "jpg", "jp2" or "png"
};

// A folder item {target_dir}/{uuid}/{stem}/ holding {stem}.md or .html and
// images/img-NNN.{ext}; the single text file of `write_pdf_text_only` when
// the PDF has no usable image. `text` is the PDF's extracted text.
common::Result<stash::StashItem, AugmentError> convert_pdf_with_images(const stash::StashItem& item,
                                                                       const std::filesystem::path& source,
                                                                       DocumentFormat format, std::string_view text,
                                                                       const std::filesystem::path& target_dir);

common::Result<stash::StashItem, AugmentError> write_pdf_text_only(const stash::StashItem& item,
                                                                   std::string_view title, std::string_view text,
                                                                   DocumentFormat format,
                                                                   const std::filesystem::path& target_dir);

// Image streams in object order: DCT and JPX streams as stored, 8-bit grey
// and RGB Flate streams as PNG; everything else skipped.
std::vector<ExtractedImage> extract_pdf_images(QPDF& pdf);

// 8-bit grey (1 byte a pixel) or RGB (3 bytes a pixel) to PNG.
common::Result<std::string, AugmentError> encode_raw_gray_to_png(std::string_view raw, uint32_t width,
                                                                 uint32_t height);
common::Result<std::string, AugmentError> encode_raw_rgba_to_png(std::string_view raw, uint32_t width,
                                                                 uint32_t height);

}  // namespace augment::document
