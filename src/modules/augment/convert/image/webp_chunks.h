#pragma once
// Removing metadata chunks from a WebP file.

#include <string>

namespace augment::image {

// Drops the "EXIF", "XMP " and "ICCP" chunks of a RIFF WebP file and clears
// their flags in "VP8X". Anything that does not parse is left unchanged.
void strip_webp_metadata(std::string& file);

}  // namespace augment::image
