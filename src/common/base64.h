#pragma once
// Standard Base64 (RFC 4648 alphabet, with padding).

#include <optional>
#include <string>
#include <string_view>

namespace common {

std::string base64_encode(std::string_view bytes);

// Strict: standard alphabet, padding required, no whitespace, no bits left
// over in the final group. Anything else gives no value.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace common
