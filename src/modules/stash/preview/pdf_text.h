#pragma once
// The text of a PDF document (poppler-glib).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace stash::preview {

// The text of the document's pages in page order, each page's text followed
// by a line feed. None when the path is not UTF-8 or the document cannot be
// read. When `enough` is given it is asked after each page and the
// extraction ends early once it answers true.
std::optional<std::string> extract_pdf_text_preview(
    const std::string& path, const std::function<bool(std::string_view)>& enough = {});

}  // namespace stash::preview
