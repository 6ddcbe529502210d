#pragma once
// Parsing JSON text from files we do not control. Arrays and objects nested
// without end would overflow the stack of every later copy, dump or
// destruction of the value, so nesting is bounded as the text is read.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace common {

// Far deeper than any record of ours.
inline constexpr size_t kMaxJsonDepth = 256;

// The value of `text`, or why it is none: "the text is not valid JSON", or
// "arrays and objects are nested deeper than 256 levels" (the parse builds
// nothing below that depth).
Result<nlohmann::json, std::string> parse_json(std::string_view text);

}  // namespace common
