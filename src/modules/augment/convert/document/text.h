#pragma once
// Text transformations between plain text and HTML.

#include <string>
#include <string_view>

namespace augment::document {

// "&", "<", ">" and the double quote as entities; the apostrophe stays.
std::string html_escape(std::string_view text);

// A complete HTML document showing `text` preformatted.
std::string plain_to_html(std::string_view text);

// Tags dropped, six entities decoded, trailing blanks removed, runs of empty
// lines cut to two, no final line feed.
std::string html_to_plain(std::string_view html);

// Splits at "\n", dropping a "\r" before it; a final "\n" starts no line.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    start = end + 1;
  }
}

}  // namespace augment::document
