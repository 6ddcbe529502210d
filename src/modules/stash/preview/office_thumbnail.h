#pragma once
// Thumbnails that office packages (ODF, OOXML) store inside their ZIP.

#include <optional>
#include <string>
#include <string_view>

namespace stash::preview {

// True for odt, odp, ods, docx, pptx and xlsx (lower-case extension).
bool is_office_extension(std::string_view ext);

// The first stored thumbnail entry that yields bytes, as a data URL typed by
// the entry's name; the bytes are neither decoded nor checked. None when the
// file is no readable ZIP or holds no such entry. An entry of more than
// 16 MiB is passed over.
std::optional<std::string> office_thumbnail(const std::string& path, std::string_view ext);

}  // namespace stash::preview
