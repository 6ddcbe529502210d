#pragma once
// The plain text of every page of a PDF, in page order, through poppler.

#include <filesystem>
#include <string>

#include "common/result.h"

namespace augment::document {

// The reader's message on failure. Pages are read on up to `threads`
// threads (one a core when not given); the text is the same either way.
common::Result<std::string, std::string> extract_pdf_text(const std::filesystem::path& path);
common::Result<std::string, std::string> extract_pdf_text(const std::filesystem::path& path, unsigned threads);

}  // namespace augment::document
