/*
 * Reads JSON command arguments into C++ values and words the errors for those that do not fit.
 * Each reader is strict: it converts nothing between JSON types and returns either the value or a
 * message. A wrong JSON type gives "invalid type", a number out of range "invalid value".
 */
#include "framework/args.h"

#include <limits>

namespace framework::args {
namespace {

using nlohmann::json;

// How a value shows in a reader's message.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    // Dumping adds quotes and escapes. The replace handler matters because dump throws on invalid
    // UTF-8 by default.
    case json::value_t::string: return fmt::format("string {}", v.dump(-1, ' ', false, json::error_handler_t::replace));
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case json::value_t::array: return "sequence";
    default: return "map";
  }
}

std::string invalid_type(const json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

std::string invalid_value(const json& v, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(v), expected);
}

// An integer within [lo, hi]; fractions, exponents and non-numbers are the wrong type.
template <class T>
Read<T> as_integer(const json& v, std::string_view expected) {
  // This branch must come first, since is_number_integer is also true for unsigned values. Parsed
  // numbers without a minus sign are stored unsigned: 3000000000 read as i32 exceeds 2147483647
  // and gives "invalid value: integer `3000000000`, expected i32".
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return common::err(invalid_value(v, expected));
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if constexpr (std::numeric_limits<T>::is_signed) {
      if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          n > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        return common::err(invalid_value(v, expected));
      }
      return static_cast<T>(n);
    } else {
      // The sign is tested before the cast: -1 would turn into 18446744073709551615, which is
      // exactly the u64 maximum and would pass the range test.
      if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<T>::max()) {
        return common::err(invalid_value(v, expected));
      }
      return static_cast<T>(n);
    }
  }
  // Floats end here even when whole, so 2.0 and 1e3 are type errors.
  return common::err(invalid_type(v, expected));
}

}  // namespace

Read<std::string> as_string(const json& v) {
  if (!v.is_string()) return common::err(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Read<std::vector<std::string>> as_string_list(const json& v) {
  if (!v.is_array()) return common::err(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& element : v) {
    // One element of another type fails the whole list, and the message describes that element,
    // not the array. An empty array gives an empty list.
    if (!element.is_string()) return common::err(invalid_type(element, "a string"));
    out.push_back(element.get<std::string>());
  }
  return out;
}

Read<std::int32_t> as_i32(const json& v) { return as_integer<std::int32_t>(v, "i32"); }
Read<std::uint32_t> as_u32(const json& v) { return as_integer<std::uint32_t>(v, "u32"); }
Read<std::uint64_t> as_u64(const json& v) { return as_integer<std::uint64_t>(v, "u64"); }

Read<bool> as_bool(const json& v) {
  // Numbers and strings are not taken for booleans: 1 and "true" are both refused.
  if (!v.is_boolean()) return common::err(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

std::string missing_key(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

// Wraps a reader's message as detail, for example "invalid args `delta` for command
// `reorder_stash_item`: invalid type: null, expected i32".
std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

}  // namespace framework::args
