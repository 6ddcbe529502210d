#pragma once
// JSON text as the program writes it (store files, events, answers): the
// library's layout, with every floating-point number in the shortest form
// that reads back as the same double, exponents unpadded: 0.94, 120.0,
// 1000000000000000.0, 1e16, 1e21, 0.00001, 1e-7, 1.5e-10.

#include <cmath>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace common {

// Rewrites the floating-point numbers of JSON text that nlohmann wrote
// (outside strings; an integer has neither "." nor an exponent).
std::string shortest_floats(std::string_view text);

// The shortest form of one finite double.
std::string shortest_float(double d);

// Appends `s` as a JSON string, quotes included, as the library's dump
// writes it with `handler`: valid UTF-8 is escaped here in runs; a string
// with invalid bytes goes through the library's own writer (which throws
// under the strict handler).
void append_json_string(std::string& out, std::string_view s, bool ensure_ascii,
                        nlohmann::detail::error_handler_t handler);

namespace json_text_detail {

template <class Json>
using Leaf = nlohmann::detail::serializer<Json>;

// Writes `v` as the library's dump would, floats in their shortest form,
// strings through append_json_string; other scalars go through the
// library's own writer `leaf`.
template <class Json>
void write(std::string& out, Leaf<Json>& leaf, nlohmann::detail::error_handler_t handler, const Json& v, bool pretty,
           bool ascii, unsigned step, unsigned indent) {
  using T = nlohmann::detail::value_t;
  switch (v.type()) {
    case T::object:
    case T::array: {
      const bool object = v.type() == T::object;
      if (v.empty()) {
        out += object ? "{}" : "[]";
        return;
      }
      out += object ? '{' : '[';
      if (pretty) out += '\n';
      bool first = true;
      for (auto it = v.cbegin(); it != v.cend(); ++it) {
        if (!first) out += pretty ? ",\n" : ",";
        first = false;
        if (pretty) out.append(indent + step, ' ');
        if (object) {
          append_json_string(out, it.key(), ascii, handler);
          out += pretty ? ": " : ":";
        }
        write(out, leaf, handler, *it, pretty, ascii, step, indent + step);
      }
      if (pretty) {
        out += '\n';
        out.append(indent, ' ');
      }
      out += object ? '}' : ']';
      return;
    }
    case T::number_float: {
      const double d = v.template get<double>();
      if (std::isfinite(d)) {
        out += shortest_float(d);
      } else {
        out += "null";
      }
      return;
    }
    case T::string:
      append_json_string(out, v.template get_ref<const typename Json::string_t&>(), ascii, handler);
      return;
    default:
      leaf.dump(v, false, ascii, 0);
  }
}

}  // namespace json_text_detail

// The text of dump() with `indent` (-1: one line) after shortest_floats,
// written in one pass. Throws what dump throws for invalid UTF-8 under the
// strict handler.
template <class Json>
std::string json_text(const Json& value, int indent = -1, bool ensure_ascii = false,
                      typename Json::error_handler_t handler = Json::error_handler_t::strict) {
  std::string out;
  json_text_detail::Leaf<Json> leaf(nlohmann::detail::output_adapter<char, std::string>(out), ' ', handler);
  json_text_detail::write(out, leaf, handler, value, indent >= 0, ensure_ascii,
                          indent >= 0 ? static_cast<unsigned>(indent) : 0, 0);
  return out;
}

// json_text(value, -1, ensure_ascii, handler) appended to `out`.
template <class Json>
void append_json_line(std::string& out, const Json& value, bool ensure_ascii,
                      typename Json::error_handler_t handler = Json::error_handler_t::strict) {
  json_text_detail::Leaf<Json> leaf(nlohmann::detail::output_adapter<char, std::string>(out), ' ', handler);
  json_text_detail::write(out, leaf, handler, value, false, ensure_ascii, 0, 0);
}

// Appends the pretty text of `value` (steps of `step` spaces) as it stands
// `at` spaces in within a larger document: its first line where `out` ends,
// the others indented from `at`. Strict UTF-8, no escaping beyond ASCII.
template <class Json>
void append_json_text(std::string& out, const Json& value, unsigned step, unsigned at) {
  json_text_detail::Leaf<Json> leaf(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                    Json::error_handler_t::strict);
  json_text_detail::write(out, leaf, Json::error_handler_t::strict, value, true, false, step, at);
}

}  // namespace common
