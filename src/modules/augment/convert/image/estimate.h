#pragma once
// The size estimate of converting an image: its file decoded at a proxy of
// at most 384 px on the longer side, encoded to the target, and the encoded
// length scaled to the target's pixel count. Nothing is written.

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "modules/preferences/conversion_types.h"

namespace augment::image {

// The estimated size of an image file converted to `target`, before the
// item's own size is added. Runs on the calling thread.
common::Result<uint64_t, std::string> estimate_image_bytes(const std::string& source, const ImageTarget& target);

// The estimate's sizes: the target (tw x th, the picture fitted into
// max_dimension in double precision, halves away from zero) and the picture
// actually encoded (pw x ph: the target, or a proxy of at most 384 px on
// its longer side), shrunk from the decoded w x h when `shrink`.
struct EstimateSizes {
  uint32_t tw = 0, th = 0;
  uint32_t pw = 0, ph = 0;
  bool shrink = false;
  friend bool operator==(const EstimateSizes&, const EstimateSizes&) = default;
};
EstimateSizes estimate_sizes(uint32_t w, uint32_t h, std::optional<uint32_t> max_dimension);

// floor(encoded x target_pixels / picture_pixels), the product in 128 bits,
// when the picture is not larger than the target; else the encoded length.
uint64_t scaled_estimate(uint64_t encoded, uint64_t picture_pixels, uint64_t target_pixels);

}  // namespace augment::image
