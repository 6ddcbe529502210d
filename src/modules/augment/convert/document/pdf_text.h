#pragma once
// The plain text of every page of a PDF, in page order, through poppler.

#include <filesystem>
#include <string>

#include "common/result.h"

namespace augment::document {

// The reader's message on failure.
common::Result<std::string, std::string> extract_pdf_text(const std::filesystem::path& path);

}  // namespace augment::document
