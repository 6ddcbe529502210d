#pragma once
// Converting one stashed document (plain text, Markdown, HTML, PDF) into
// plain text, Markdown or HTML, as a new file in its own folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "modules/augment/error.h"
#include "modules/preferences/conversion_types.h"
#include "modules/stash/types.h"

namespace augment::document {

enum class DocumentSource { Markdown, Html, PlainText, Pdf, Other };

// By the extension of the path's final component (ASCII case ignored).
DocumentSource source_of(const std::filesystem::path& path);

// The replacement item (same id) for `item`, read from `source`.
common::Result<stash::StashItem, AugmentError> convert(const stash::StashItem& item,
                                                       const std::filesystem::path& source, DocumentFormat format,
                                                       const std::filesystem::path& target_dir);

// Writes `text` as {target_dir}/{uuid}/{stem}.{ext} and answers the
// single-file text item for it.
common::Result<stash::StashItem, AugmentError> write_text_item(const stash::StashItem& item, std::string_view stem,
                                                               std::string_view ext, std::string_view text,
                                                               const std::filesystem::path& target_dir);

}  // namespace augment::document
