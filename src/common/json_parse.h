#pragma once
// Parsing JSON text from outside the program (files, page messages, peers,
// servers). Arrays and objects nested without end would overflow the stack
// of every later copy, dump or destruction of the value, so nesting is
// bounded as the text is read.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace common {

// Far deeper than any record of ours.
inline constexpr size_t kMaxJsonDepth = 256;

// "arrays and objects are nested deeper than 256 levels"
std::string json_too_deep_text();

// The parser callback that bounds nesting: a container at kMaxJsonDepth is
// declined (the parse builds nothing below it) and `too_deep` set; every
// other event goes on to `watch` when one is given.
nlohmann::json::parser_callback_t depth_bound(bool& too_deep, nlohmann::json::parser_callback_t watch = nullptr);

// The value of `text`, or why it is none: "the text is not valid JSON", or
// json_too_deep_text().
Result<nlohmann::json, std::string> parse_json(std::string_view text);

}  // namespace common
