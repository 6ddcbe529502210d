#pragma once
// UTF-8 checks and lossy decoding.

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

bool is_valid_utf8(std::string_view bytes);

// Length of the longest prefix of `bytes` that is valid UTF-8.
size_t valid_utf8_prefix(std::string_view bytes);

// Valid UTF-8 with U+FFFD in place of each maximal invalid subpart.
std::string decode_utf8_lossy(std::string_view bytes);

// The first `count` characters of valid UTF-8 text (all of it when shorter).
std::string_view first_chars(std::string_view text, size_t count);

}  // namespace common
