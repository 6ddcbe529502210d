#pragma once
// Markdown and HTML documents built from a PDF's extracted text.

#include <string>
#include <string_view>
#include <vector>

namespace augment::document {

// 3 to 60 bytes, no closing ",.:;", at least 3 letters, 80 % of them capitals.
bool is_likely_heading(std::string_view trimmed);

// "# {title}", the text with heading-like lines as "## ", and an
// "## Images" section linking each image.
std::string pdf_text_to_markdown(std::string_view title, std::string_view text,
                                 const std::vector<std::string>& links);

// A full HTML document: title, paragraphs and headings, then the figures.
std::string pdf_text_to_html(std::string_view title, std::string_view text, const std::vector<std::string>& links);

}  // namespace augment::document
