#pragma once
// The first page of a PDF drawn through poppler and cairo.

#include <cstdint>
#include <optional>
#include <string>

#include "modules/shell_preview/native_preview.h"

namespace shell_preview::pdf {

inline constexpr uint64_t kMaxSide = 4096;

// Page 1 on white, fitted so its longer side is `target_px` (at least 1);
// nothing when the file is missing, is not a readable PDF or would need a
// side above 4096 pixels.
std::optional<NativePreview> render_pdf_first_page(const std::string& path, uint32_t target_px);

}  // namespace shell_preview::pdf
