#include "modules/stash/preview/excerpt.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "common/utf8.h"

namespace stash::preview {
namespace {

bool is_white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// Decodes the scalar value at byte `i` and advances `i` past it.
UChar32 next_char(std::string_view s, size_t& i) {
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
  i = static_cast<size_t>(pos);
  return c;
}

// Decodes the scalar value that ends at byte `end` and moves `end` to its start.
UChar32 prev_char(std::string_view s, size_t& end) {
  UChar32 c;
  int32_t pos = static_cast<int32_t>(end);
  U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, pos, c);
  end = static_cast<size_t>(pos);
  return c;
}

}  // namespace

std::string clean_preview_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') continue;
    if (b == 0x7F) continue;
    // U+0080..U+009F are encoded C2 80..C2 9F.
    if (b == 0xC2 && i + 1 < text.size()) {
      auto n = static_cast<uint8_t>(text[i + 1]);
      if (n >= 0x80 && n <= 0x9F) {
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t next = begin;
    if (!is_white_space(next_char(text, next))) break;
    begin = next;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t start = end;
    if (!is_white_space(prev_char(text, start))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string> document_excerpt(std::string_view text) {
  std::string cleaned = clean_preview_text(text);
  std::string_view trimmed = trim_white_space(cleaned);
  if (trimmed.empty()) return std::nullopt;
  return std::string(common::first_chars(trimmed, kExcerptChars));
}

bool ExcerptWindow::can_show(char32_t c) {
  const bool control = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
  if (control) return false;
  const bool space = is_white_space(static_cast<UChar32>(c));
  if (shown_ == 0 && space) return false;
  if (shown_ < kExcerptChars) {
    ++shown_;
    return true;
  }
  if (closed_ || space) return false;
  closed_ = true;
  return true;
}

bool document_excerpt_settled(std::string_view text) {
  // The excerpt is fixed once the cleaned text holds a non-white-space
  // character at or past the excerpt's last place, counted from the first
  // non-white-space character: trimming the end can then no longer reach it.
  std::string cleaned = clean_preview_text(text);
  size_t i = 0;
  size_t index = 0;
  bool started = false;
  while (i < cleaned.size()) {
    bool space = is_white_space(next_char(cleaned, i));
    if (!started && space) continue;
    if (!space && started && index >= kExcerptChars - 1) return true;
    started = true;
    ++index;
  }
  return false;
}

}  // namespace stash::preview
