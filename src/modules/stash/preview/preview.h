#pragma once
// The preview of a staged file: an image thumbnail, a thumbnail stored in an
// office document, or a text excerpt.

#include <cstdint>
#include <optional>
#include <string>

#include "modules/stash/types.h"

namespace stash::preview {

// Files of kind "file" larger than this get no preview.
inline constexpr uint64_t kDocumentBoundBytes = 10485760;

// By kind: an image thumbnail, a text file's excerpt, or for any other file a
// stored office thumbnail or the excerpt of a PDF or Word document. None for
// folders and whenever nothing can be made.
std::optional<std::string> make_preview(const std::string& staged_path, StashItemKind kind);

// The route for kind "file" on its own.
std::optional<std::string> document_preview(const std::string& staged_path);

}  // namespace stash::preview
