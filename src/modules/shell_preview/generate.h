#pragma once
// A preview picture of any file: a PDF's first page, else what the desktop
// shows for it.

#include <cstdint>
#include <optional>
#include <string>

#include "modules/shell_preview/native_preview.h"

namespace shell_preview {

// Blocks (a thumbnailer may run for up to 5 s): call from worker threads.
std::optional<NativePreview> generate(const std::string& path, uint32_t target_px);

// True when the final component's extension is "pdf" in any case.
bool has_pdf_extension(const std::string& path);

}  // namespace shell_preview
