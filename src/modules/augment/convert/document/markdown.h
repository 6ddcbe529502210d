#pragma once
// Markdown to plain text and to an HTML fragment, through cmark-gfm.

#include <string>
#include <string_view>

namespace augment::document {

// Text of the document with markers, destinations and table structure
// dropped (tables and strikethrough recognised).
std::string markdown_to_plain(std::string_view markdown);

// CommonMark HTML with tables, footnotes, strikethrough and task lists;
// raw HTML passes through as CommonMark specifies.
std::string markdown_to_html(std::string_view markdown);

}  // namespace augment::document
