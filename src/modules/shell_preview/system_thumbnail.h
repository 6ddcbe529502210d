#pragma once
// What the desktop shows for a file: a thumbnail of a picture, or one made
// by an installed thumbnailer.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "modules/shell_preview/native_preview.h"

namespace shell_preview::system {

inline constexpr std::chrono::seconds kThumbnailerWait{5};

// Fitted into target_px x target_px; nothing for a missing path or one that
// is not valid UTF-8, or when no route gives a picture.
std::optional<NativePreview> generate(const std::string& path, uint32_t target_px);

}  // namespace shell_preview::system
