#pragma once
// The installation's signing key and the parts of a signed request:
// timestamp, nonce and HMAC-SHA256.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace bug_report {

inline constexpr const char* kKeyFileName = "bug-report.key";

// 32 key bytes, wiped when the key goes away. Never logged or shown.
class SigningKey {
 public:
  explicit SigningKey(const std::array<uint8_t, 32>& bytes) : bytes_(bytes) {}
  ~SigningKey();
  SigningKey(const SigningKey& other) : bytes_(other.bytes_) {}
  SigningKey& operator=(const SigningKey&) = delete;

  const std::array<uint8_t, 32>& bytes() const { return bytes_; }

 private:
  std::array<uint8_t, 32> bytes_;
};

// The key file holds 64 hexadecimal digits (white space around them is
// ignored). Failures: "signing key: cannot read {path}: {system error}" and
// "signing key: {path} must hold 64 hexadecimal digits".
common::Result<SigningKey, std::string> read_signing_key(const std::filesystem::path& path);

// Milliseconds since the Unix epoch; "clock skew: {}" before it.
common::Result<uint64_t, std::string> unix_millis_now(std::chrono::system_clock::time_point now);

// 24 random bytes from the operating system's generator in URL-safe Base64
// without padding: 32 characters of A-Z a-z 0-9 - _.
std::string make_nonce();

// HMAC-SHA256 of the message in 64 lower-case hexadecimal digits.
std::string hmac_sha256_hex(const SigningKey& key, std::string_view message);

}  // namespace bug_report
