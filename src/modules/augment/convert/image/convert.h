#pragma once
// Converting one stashed image into another format, optionally fitted into
// a longest side, as a new file in its own folder under `target_dir`.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <string>

#include "common/result.h"
#include "media/vips_picture.h"
#include "modules/augment/error.h"
#include "modules/augment/memory_budget.h"
#include "modules/preferences/conversion_types.h"
#include "modules/stash/types.h"

namespace augment::image {

// The replacement item (same id) for `item`, read from `source`.
common::Result<stash::StashItem, AugmentError> convert(const stash::StashItem& item,
                                                       const std::filesystem::path& source, ImageFormat format,
                                                       uint8_t quality, std::optional<uint32_t> max_dimension,
                                                       const std::filesystem::path& target_dir);

// The bytes of a WebP (lossless), JPEG (8-bit RGB at `quality`), PNG or GIF
// file of `picture`, metadata stripped.
common::Result<std::string, AugmentError> encode_to_buffer(const vips::VImage& picture, ImageFormat format,
                                                           uint8_t quality);

// Decodes the first frame of `path` by the codec its extension names (PNG,
// JPEG, GIF, WebP, BMP) into memory.
common::Result<vips::VImage, AugmentError> decode_file(const std::filesystem::path& path);

// The new size that fits w x h into `max_dimension`, or the same size.
struct Size {
  uint32_t width;
  uint32_t height;
  friend bool operator==(Size, Size) = default;
};
Size fit_size(uint32_t width, uint32_t height, std::optional<uint32_t> max_dimension);
Size preview_size(uint32_t width, uint32_t height);

// Conversions running at once hold at most a quarter of the memory the
// machine has available (one that needs more runs alone), within these
// bounds. The floor, also the budget when the available memory cannot be
// read: four 12-megapixel photos fitted into 1920 px and saved as JPEG
// (about 25 MiB each), or one of them saved as lossless WebP (about 95 MiB,
// the encoder alone 29 bytes a pixel).
inline constexpr uint64_t kConversionBudgetFloorBytes = uint64_t{104} << 20;
inline constexpr uint64_t kConversionBudgetCapBytes = uint64_t{4} << 30;
// The budget for a /proc/meminfo text.
uint64_t conversion_budget_bytes(std::string_view meminfo);
// What every conversion holds whatever its size: the encoded file and its
// copies, the preview, the decoder's state.
inline constexpr uint64_t kConversionBaseBytes = uint64_t{6} << 20;

// The one budget every conversion of the process is admitted by, after its
// source's header is read and before its pixels are decoded.
MemoryBudget& conversion_budget();

// What converting `source` (its header read) to `size` and `format` holds
// at its peak, by estimate.
uint64_t conversion_bytes(const vips::VImage& source, Size size, ImageFormat format);

}  // namespace augment::image
