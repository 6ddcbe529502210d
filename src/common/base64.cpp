/*
 * Converts bytes to padded Base64 text through OpenSSL, and back through a strict decoder of its
 * own that handles four characters at a time.
 */
#include "common/base64.h"

#include <openssl/evp.h>

#include <cstdint>

namespace common {

std::string base64_encode(std::string_view bytes) {
  // Every started group of three bytes takes four characters: 4 bytes give 4 * (6 / 3) = 8.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length: encode in chunks that are a
  // multiple of three bytes so the groups line up.
  constexpr size_t kChunk = 3u << 20;
  size_t in = 0, at = 0;
  while (in < bytes.size()) {
    size_t n = std::min(kChunk, bytes.size() - in);
    // The call also writes a NUL after its output. The next chunk overwrites it, and the last one
    // falls on the string's own terminator.
    int w = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                            reinterpret_cast<const unsigned char*>(bytes.data() + in),
                            static_cast<int>(n));
    at += static_cast<size_t>(w);
    in += n;
  }
  out.resize(at);
  return out;
}

namespace {
int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::optional<std::string> base64_decode(std::string_view t) {
  if (t.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(t.size() / 4 * 3);
  for (size_t i = 0; i < t.size(); i += 4) {
    bool last = i + 4 == t.size();
    int pad = 0;
    // Padding counts in the last group alone; an "=" anywhere else has no value and is rejected
    // below.
    if (last) pad = (t[i + 3] == '=') + (t[i + 3] == '=' && t[i + 2] == '=');
    uint32_t acc = 0;
    for (int k = 0; k < 4; ++k) {
      if (k >= 4 - pad) {
        acc <<= 6;
        continue;
      }
      int v = value_of(t[i + k]);
      if (v < 0) return std::nullopt;
      acc = (acc << 6) | static_cast<uint32_t>(v);
    }
    // Bits under the padding must be zero (canonical encoding).
    if (pad == 1 && (acc & 0xFF) != 0) return std::nullopt;
    if (pad == 2 && (acc & 0xFFFF) != 0) return std::nullopt;
    // The 24 bits give three bytes less the padding. "TQ==" makes 0x4D0000 and so the single byte
    // "M", while "TR==" makes 0x4D1000 and was refused above.
    out.push_back(static_cast<char>(acc >> 16));
    if (pad < 2) out.push_back(static_cast<char>((acc >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(acc & 0xFF));
  }
  return out;
}

}  // namespace common
