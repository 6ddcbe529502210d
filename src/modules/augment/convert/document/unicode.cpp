/*
 * Trims and counts by whole code points, stepping through UTF-8 with ICU's macros and asking ICU
 * for each character's properties. The trims return views into the caller's text, which must
 * outlive them. Offsets are 32-bit, as the macros expect.
 */
#include "modules/augment/convert/document/unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace augment::document {

std::string_view trim_end_ws(std::string_view text) {
  int32_t end = static_cast<int32_t>(text.size());
  while (end > 0) {
    int32_t i = end;
    UChar32 c;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, c);
    // A negative `c` marks malformed UTF-8. It counts as content and ends the trim, so damaged
    // bytes are kept.
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    end = i;
  }
  return text.substr(0, static_cast<size_t>(end));
}

std::string_view trim_ws(std::string_view text) { return trim_start_ws(trim_end_ws(text)); }

std::string_view trim_start_ws(std::string_view text) {
  int32_t start = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (start < length) {
    int32_t i = start;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    start = i;
  }
  return text.substr(static_cast<size_t>(start));
}

LetterCounts count_letters(std::string_view text) {
  LetterCounts counts;
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    // U8_NEXT has already moved `i` on, so skipping a malformed sequence cannot stall the loop.
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) continue;
    ++counts.letters;
    if (u_hasBinaryProperty(c, UCHAR_UPPERCASE)) ++counts.uppercase;
  }
  return counts;
}

}  // namespace augment::document
