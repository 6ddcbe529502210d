#include "common/json_text.h"

#include <charconv>
#include <cstdlib>
#include <system_error>

namespace common {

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
    out += digits;
    out.append(static_cast<size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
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
