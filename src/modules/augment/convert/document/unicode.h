#pragma once
// Unicode properties of UTF-8 text, through ICU.

#include <cstddef>
#include <string_view>

namespace augment::document {

// Without trailing, leading, or leading and trailing White_Space characters.
std::string_view trim_end_ws(std::string_view text);
std::string_view trim_start_ws(std::string_view text);
std::string_view trim_ws(std::string_view text);

struct LetterCounts {
  size_t letters = 0;     // Alphabetic
  size_t uppercase = 0;   // Alphabetic and Uppercase
};
LetterCounts count_letters(std::string_view text);

}  // namespace augment::document
