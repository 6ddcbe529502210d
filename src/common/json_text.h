#pragma once
// JSON text as the program writes it (store files, events, answers): the
// library's layout, with every floating-point number in the shortest form
// that reads back as the same double, exponents unpadded: 0.94, 120.0,
// 1000000000000000.0, 1e16, 1e21, 0.00001, 1e-7, 1.5e-10.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace common {

// Rewrites the floating-point numbers of JSON text that nlohmann wrote
// (outside strings; an integer has neither "." nor an exponent).
std::string shortest_floats(std::string_view text);

// The shortest form of one finite double.
std::string shortest_float(double d);

// dump() with `indent` (-1: one line), then shortest_floats. Throws what
// dump throws for invalid UTF-8 under the strict handler.
template <class Json>
std::string json_text(const Json& value, int indent = -1, bool ensure_ascii = false,
                      typename Json::error_handler_t handler = Json::error_handler_t::strict) {
  return shortest_floats(value.dump(indent, ' ', ensure_ascii, handler));
}

}  // namespace common
