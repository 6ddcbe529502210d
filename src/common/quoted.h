#pragma once
// Text in double quotes with the escapes of a string literal, as log lines
// and reader failures show names: "a\"b\n" stays readable on one line.

#include <string>
#include <string_view>

namespace common {

std::string quoted(std::string_view text);

}  // namespace common
