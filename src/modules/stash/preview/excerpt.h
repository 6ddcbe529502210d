#pragma once
// Text excerpts for previews: cleaning, trimming and cutting to length.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace stash::preview {

// Longest text preview, in Unicode scalar values.
inline constexpr size_t kExcerptChars = 1500;

// Drops the control characters U+0000..U+001F and U+007F..U+009F except tab,
// line feed and carriage return. Expects valid UTF-8.
std::string clean_preview_text(std::string_view text);

// Without the White_Space characters at both ends. Expects valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// Excerpt of a document's extracted text: cleaned, trimmed, cut to
// kExcerptChars; none when nothing is left.
std::optional<std::string> document_excerpt(std::string_view text);

// True once more text appended to `text` could no longer change its
// document_excerpt, so an extractor may stop early.
bool document_excerpt_settled(std::string_view text);

// Follows a text fed one character at a time and tells, for each, whether
// it can still show in the document_excerpt of the whole text: a control
// that cleaning drops, white space before the first other character, and
// what comes after the excerpt's last place (but for the first other
// character there, which keeps trimming from reaching into the excerpt)
// cannot. Leaving those out changes no excerpt.
class ExcerptWindow {
 public:
  bool can_show(char32_t c);

 private:
  size_t shown_ = 0;     // characters from the first that is not white space
  bool closed_ = false;  // the character past the excerpt has been kept
};

}  // namespace stash::preview
