/*
 * Builds the failure texts that the strict JSON readers return, so that each kind of failure keeps
 * one wording wherever it arises. unknown_variant has one_of spell out the accepted names; the
 * other builders only fill in a template.
 */
#include "common/json_read.h"

#include "common/quoted.h"

namespace common::json_read {

std::string float_text(double d) {
  std::string s = fmt::format("{}", d);
  // fmt prints 20.0 as "20", which would read like an integer in a failure, so ".0" is added.
  // 1e+39 has an "e" and inf is not finite; both stay as they are.
  if (std::isfinite(d) && s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string one_of(std::span<const char* const> names) {
  switch (names.size()) {
    case 0: return "there are no variants";
    case 1: return fmt::format("`{}`", names[0]);
    case 2: return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: break;
  }
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string unknown_variant(std::string_view name, std::span<const char* const> names) {
  return fmt::format("unknown variant `{}`, expected {}", name, one_of(names));
}

}  // namespace common::json_read
