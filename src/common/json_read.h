#pragma once
// Strict readers for JSON records: exact types, integer widths, enumeration
// names and object members, with one fixed wording for every failure:
//   "missing field `{}`", "unknown variant `{}`, expected {}",
//   "invalid type: {}, expected {}", "invalid value: {}, expected {}".
// Works on nlohmann::json and nlohmann::ordered_json alike.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/quoted.h"
#include "common/result.h"

namespace common::json_read {

// A failure text, or nothing on success.
using Failure = std::optional<std::string>;

std::string float_text(double d);    // 20.0, 0.94, 1e+39, inf
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`"
std::string one_of(std::span<const char* const> names);

std::string missing_field(std::string_view key);
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string unknown_variant(std::string_view name, std::span<const char* const> names);

// How a value is named in a failure: null, boolean `true`, integer `5`,
// floating point `20.0`, string "x", sequence, map.
template <class J>
std::string describe(const J& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return fmt::format("boolean `{}`", v.template get<bool>());
  if (v.is_number_unsigned()) return fmt::format("integer `{}`", v.template get<uint64_t>());
  if (v.is_number_integer()) return fmt::format("integer `{}`", v.template get<int64_t>());
  if (v.is_number_float()) return fmt::format("floating point `{}`", float_text(v.template get<double>()));
  if (v.is_string()) return "string " + common::quoted(v.template get_ref<const std::string&>());
  if (v.is_array()) return "sequence";
  return "map";
}

// A JSON integer in 0 ..= max; fractions and exponents are a wrong type.
template <class J>
Result<uint64_t, std::string> unsigned_int(const J& v, uint64_t max, std::string_view expected) {
  if (v.is_number_unsigned() || (v.is_number_integer() && v.template get<int64_t>() >= 0)) {
    uint64_t n = v.template get<uint64_t>();
    if (n > max) return err(invalid_value(describe(v), expected));
    return n;
  }
  if (v.is_number_integer()) return err(invalid_value(describe(v), expected));
  return err(invalid_type(describe(v), expected));
}

// Any JSON number; a value that is not finite is refused so that what is
// read can always be written back as a number.
template <class J>
Result<double, std::string> f64(const J& v) {
  if (!v.is_number()) return err(invalid_type(describe(v), "f64"));
  double d = v.template get<double>();
  if (!std::isfinite(d)) return err(invalid_value(describe(v), "a finite f64"));
  return d;
}

// Any JSON number narrowed to the nearest single-precision value; one that
// narrows to infinity (1e39) is refused like any non-finite value.
template <class J>
Result<float, std::string> f32(const J& v) {
  if (!v.is_number()) return err(invalid_type(describe(v), "f32"));
  double d = v.template get<double>();
  float f = static_cast<float>(d);
  if (!std::isfinite(f)) return err(invalid_value(describe(v), "a finite f32"));
  return f;
}

// One of `names`, matched exactly with case.
template <class E, class J>
Result<E, std::string> enumeration(const J& v, std::span<const char* const> names) {
  if (!v.is_string()) return err(invalid_type(describe(v), "a string"));
  const auto& s = v.template get_ref<const std::string&>();
  for (size_t i = 0; i < names.size(); ++i)
    if (s == names[i]) return static_cast<E>(i);
  return err(unknown_variant(s, names));
}

// The reader of one object member, writing into its destination.
template <class J>
using MemberReader = std::function<Failure(const J&)>;

template <class J>
struct Member {
  const char* key;
  bool required;
  MemberReader<J> read;
};

// Reads an object member by member in ascending byte order of the keys
// (unknown keys are skipped), stopping at the first failure; then reports
// the first missing required key in declaration order. Members that are
// absent keep whatever their destination already holds.
template <class J>
Failure object(const J& v, std::string_view expected, std::initializer_list<Member<J>> members) {
  if (!v.is_object()) return invalid_type(describe(v), expected);
  std::vector<std::pair<std::string_view, const J*>> present;
  present.reserve(v.size());
  for (auto it = v.begin(); it != v.end(); ++it) present.emplace_back(it.key(), &it.value());
  std::sort(present.begin(), present.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<bool> seen(members.size(), false);
  for (const auto& [key, value] : present) {
    size_t i = 0;
    for (const Member<J>& m : members) {
      if (key == m.key) {
        if (Failure f = m.read(*value)) return f;
        seen[i] = true;
        break;
      }
      ++i;
    }
  }
  size_t i = 0;
  for (const Member<J>& m : members) {
    if (m.required && !seen[i]) return missing_field(m.key);
    ++i;
  }
  return std::nullopt;
}

// Member readers for the common value types.

inline auto text(std::string& out) {
  return [&out](const auto& v) -> Failure {
    if (!v.is_string()) return invalid_type(describe(v), "a string");
    out = v.template get<std::string>();
    return std::nullopt;
  };
}

// A text that may be null (or absent, when the member is optional).
inline auto nullable_text(std::optional<std::string>& out) {
  return [&out](const auto& v) -> Failure {
    if (v.is_null()) {
      out.reset();
      return std::nullopt;
    }
    if (!v.is_string()) return invalid_type(describe(v), "a string");
    out = v.template get<std::string>();
    return std::nullopt;
  };
}

inline auto boolean(bool& out) {
  return [&out](const auto& v) -> Failure {
    if (!v.is_boolean()) return invalid_type(describe(v), "a boolean");
    out = v.template get<bool>();
    return std::nullopt;
  };
}

template <class U>
auto unsigned_into(U& out) {
  static_assert(std::is_unsigned_v<U>);
  return [&out](const auto& v) -> Failure {
    constexpr const char* name = sizeof(U) == 1 ? "u8" : sizeof(U) == 2 ? "u16" : sizeof(U) == 4 ? "u32" : "u64";
    auto n = unsigned_int(v, std::numeric_limits<U>::max(), name);
    if (!n) return n.error();
    out = static_cast<U>(*n);
    return std::nullopt;
  };
}

inline auto f64_into(double& out) {
  return [&out](const auto& v) -> Failure {
    auto d = f64(v);
    if (!d) return d.error();
    out = *d;
    return std::nullopt;
  };
}

inline auto f32_into(float& out) {
  return [&out](const auto& v) -> Failure {
    auto f = f32(v);
    if (!f) return f.error();
    out = *f;
    return std::nullopt;
  };
}

template <class E>
auto enum_into(E& out, std::span<const char* const> names) {
  return [&out, names](const auto& v) -> Failure {
    auto e = enumeration<E>(v, names);
    if (!e) return e.error();
    out = *e;
    return std::nullopt;
  };
}

// A JSON array read element by element with `element` (a function from a
// JSON value to Result<T, std::string>); one bad element fails the list.
template <class T, class F>
auto list_into(std::vector<T>& out, F element) {
  return [&out, element](const auto& v) -> Failure {
    if (!v.is_array()) return invalid_type(describe(v), "a sequence");
    std::vector<T> items;
    items.reserve(v.size());
    for (const auto& e : v) {
      auto r = element(e);
      if (!r) return std::move(r).error();
      items.push_back(std::move(*r));
    }
    out = std::move(items);
    return std::nullopt;
  };
}

// Element readers for list_into.
inline auto text_element() {
  return [](const auto& v) -> Result<std::string, std::string> {
    if (!v.is_string()) return err(invalid_type(describe(v), "a string"));
    return v.template get<std::string>();
  };
}

template <class E>
auto enum_element(std::span<const char* const> names) {
  return [names](const auto& v) { return enumeration<E>(v, names); };
}

}  // namespace common::json_read
