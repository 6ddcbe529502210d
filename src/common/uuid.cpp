/*
 * Builds random UUID text from the kernel's generator and checks the form of UUID strings. uuid_v4
 * fills 16 bytes, fixes the version and variant bits, then writes them as hex digits.
 */
#include "common/uuid.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace common {
namespace {

void fill_random(uint8_t* out, size_t n) {
  size_t got = 0;
  // getrandom may be interrupted or deliver fewer bytes than asked, so each round continues after
  // the bytes already received.
  while (got < n) {
    ssize_t r = getrandom(out + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::abort();  // the kernel's generator is gone: nothing sane to do
    }
    got += static_cast<size_t>(r);
  }
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string uuid_v4() {
  std::array<uint8_t, 16> b{};
  fill_random(b.data(), b.size());
  // Only the high half is replaced: 0xAB becomes 0x4B, so the third group starts with 4.
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    // These are byte indexes: four bytes make eight digits, so the hyphens land at text positions
    // 8, 13, 18 and 23, where is_uuid expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[b[i] >> 4]);
    out.push_back(digits[b[i] & 0x0f]);
  }
  return out;
}

bool is_uuid(std::string_view t) {
  if (t.size() == 32) {
    for (char c : t)
      if (!is_hex(c)) return false;
    return true;
  }
  if (t.size() != 36) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? t[i] != '-' : !is_hex(t[i])) return false;
  }
  return true;
}

}  // namespace common
