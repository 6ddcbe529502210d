#pragma once
// Excerpt of a text file: its first characters, unchanged.

#include <optional>
#include <string>

namespace stash::preview {

// The first kExcerptChars characters of the file. None for an empty file, a
// read error or content that is not UTF-8. Reads only the head of the file:
// the characters that start in its first 4 * kExcerptChars bytes are judged,
// the rest of a large file is never read.
std::optional<std::string> text_file_excerpt(const std::string& path);

}  // namespace stash::preview
