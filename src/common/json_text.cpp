/*
 * Writes strings and floating-point numbers as JSON text. append_json_string first tries a fast
 * path that steps over plain bytes in blocks, copies them in runs and escapes the rest; at invalid
 * UTF-8 that path takes back what it added, and the library's serializer writes the whole string
 * under the caller's handler. shortest_float lays out the shortest round-trip digits in plain or
 * exponent form, and shortest_floats applies it to the numbers outside strings in finished JSON
 * text.
 */
#include "common/json_text.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace common {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// Nonzero exactly when some byte of v is zero, but the set bits don't locate it: a borrow out of a
// zero byte also marks a 0x01 just above it, as in 0x0100. Use it only as a yes or no.
constexpr uint64_t has_zero_byte(uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// Whether any of the 8 bytes needs a look of its own: a control character,
// '"', '\\', DEL or a byte of a multi-byte sequence.
constexpr bool any_special(uint64_t w) {
  // Subtracting 0x20 sets the high bit of a control character, w itself brings in bytes from 0x80
  // up, and each XOR turns the sought character into a zero byte. A borrow can mark a neighbour,
  // but only when a lower byte is special already.
  return ((w - 0x20 * kOnes) | w | has_zero_byte(w ^ (0x22 * kOnes)) | has_zero_byte(w ^ (0x5C * kOnes)) |
          has_zero_byte(w ^ (0x7F * kOnes))) &
         kHighs;
}

#if defined(__SSE2__)
// A bit for each of the 16 bytes that needs a look of its own: a control
// character, '"', '\\', DEL or a byte of a multi-byte sequence (negative
// as a signed byte).
inline unsigned special_mask16(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  const __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low, quote), _mm_or_si128(backslash, del))));
}
#endif

void append_u_escape(std::string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char text[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                        kHex[unit & 0xF]};
  out.append(text, sizeof text);
}

// The length of the well-formed UTF-8 sequence at p (lead byte >= 0x80)
// and its code point; 0 when it is not one.
size_t utf8_sequence(const unsigned char* p, const unsigned char* end, uint32_t& cp) {
  const unsigned c = p[0];
  const size_t left = static_cast<size_t>(end - p);
  auto cont = [&](size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
  // 0xC0 and 0xC1 are left out because they could only encode code points below 0x80, which take
  // one byte.
  if (c >= 0xC2 && c <= 0xDF) {
    if (!cont(1)) return 0;
    cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    // Refuses overlong forms and surrogates: E0 9F BF would give 0x7FF, which fits in two bytes,
    // and ED A0 80 would give 0xD800.
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F)) return 0;
    cp = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    // Below F0 90 the value would fit in three bytes; above F4 8F it would pass U+10FFFF.
    if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F)) return 0;
    cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    return 4;
  }
  return 0;
}

// The library's escaping of valid UTF-8; false (out as it was) at the
// first invalid byte.
bool append_valid_json_string(std::string& out, std::string_view s, bool ascii) {
  const size_t start = out.size();
  out.reserve(start + s.size() + 2);
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  const auto* run = p;  // plain bytes not yet copied
  while (p < end) {
#if defined(__SSE2__)
    if (end - p >= 16) {
      const unsigned mask = special_mask16(p);
      if (mask == 0) {
        p += 16;
        continue;
      }
      // Bit i of the mask stands for byte i, so the lowest set bit leads straight to the first
      // special byte. The mask is nonzero here, as __builtin_ctz requires.
      p += __builtin_ctz(mask);
    } else
#endif
    if (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      if (!any_special(w)) {
        p += 8;
        continue;
      }
    }
    const unsigned c = *p;
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      ++p;
      continue;
    }
    // DEL stops the block scans but is escaped only for ASCII output; otherwise it stays in the
    // run.
    if (c == 0x7F && !ascii) {
      ++p;
      continue;
    }
    uint32_t cp = c;
    size_t length = 1;
    if (c >= 0x80) {
      length = utf8_sequence(p, end, cp);
      if (length == 0) {
        // Removes the opening quote and all copied text, so the fallback writer can start the
        // string afresh.
        out.resize(start);
        return false;
      }
      if (!ascii) {
        p += length;
        continue;
      }
    }
    // The pending plain bytes must go out before the escape to keep the order; the run then
    // restarts behind the escaped sequence.
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    p += length;
    run = p;
    switch (cp) {
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      case 0x22: out += "\\\""; break;
      case 0x5C: out += "\\\\"; break;
      default:
        if (cp <= 0xFFFF) {
          append_u_escape(out, cp);
        } else {
          // Surrogate pair: 0xD7C0 is 0xD800 less 0x10000 >> 10. U+1F600 gives 0xD7C0 + 0x7D =
          // 0xD83D and 0xDC00 + 0x200 = 0xDE00.
          append_u_escape(out, 0xD7C0u + (cp >> 10));
          append_u_escape(out, 0xDC00u + (cp & 0x3FFu));
        }
    }
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
  out += '"';
  return true;
}

}  // namespace

void append_json_string(std::string& out, std::string_view s, bool ensure_ascii,
                        nlohmann::detail::error_handler_t handler) {
  if (append_valid_json_string(out, s, ensure_ascii)) return;
  nlohmann::detail::serializer<nlohmann::json> leaf(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                                    handler);
  leaf.dump(nlohmann::json(std::string(s)), false, ensure_ascii, 0);
}

std::string shortest_float(double d) {
  // Shortest round-trip digits, as d.ddd...e±xx.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ec != std::errc()) return "null";
  const std::string_view sci(buf, static_cast<size_t>(end - buf));
  std::string out;
  size_t at = 0;
  if (sci[0] == '-') {
    out += '-';
    at = 1;
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (size_t i = at; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  // The value is 0.digits x 10^point.
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;
  if (point >= length && point <= 16) {
    // Whole numbers: 120.0 has digits "12" and point 3, so one zero and ".0" follow. 1e15 has
    // point 16 and is still written out; 1e16 has point 17 and takes the exponent form.
    out += digits;
    out.append(static_cast<size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    // 0.00001 has digits "1" and point -4, giving four zeros after "0."; 1e-6 has point -5 and
    // falls to the exponent form.
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    // point - 1 is the scientific exponent again; printing it as an integer drops the padding, so
    // 1e-07 becomes 1e-7.
    out += std::to_string(point - 1);
  }
  return out;
}

std::string shortest_floats(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) {
        // An escaped character is copied together with its backslash, so \" doesn't end the
        // string.
        out += text[i + 1];
        i += 2;
        continue;
      }
      if (c == '"') in_string = false;
      ++i;
      continue;
    }
    if (c == '"') in_string = true;
    if (c != '-' && (c < '0' || c > '9')) {
      out += c;
      ++i;
      continue;
    }
    size_t end = i + 1;
    bool is_float = false;
    while (end < text.size()) {
      const char n = text[end];
      if (n == '.' || n == 'e' || n == 'E') {
        is_float = true;
      } else if (!(n >= '0' && n <= '9') && n != '+' && n != '-') {
        break;
      }
      ++end;
    }
    const std::string_view number = text.substr(i, end - i);
    double d = 0;
    // Integers keep their digits untouched, as does a number that from_chars can't represent as a
    // double.
    if (is_float && std::from_chars(number.data(), number.data() + number.size(), d).ec == std::errc()) {
      out += shortest_float(d);
    } else {
      out += number;
    }
    i = end;
  }
  return out;
}

}  // namespace common
