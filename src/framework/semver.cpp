/*
 * Turns version text into a SemVer, writes one back as text and orders two of them. Parsing cuts
 * the build and pre-release parts off first, then reads exactly three dotted numbers from what
 * remains. Ordering compares those numbers, then the pre-release fields one by one through
 * compare_pre; build text takes no part, so 1.0.0+a and 1.0.0+b rank equal.
 */
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <tuple>

#include "framework/context.h"

namespace framework {
namespace {

bool parse_number(std::string_view s, unsigned& out) {
  // Zero itself passes, but `01` does not.
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // A value too large for unsigned sets ec, and the pointer test refuses trailing characters such
  // as the `x` of `3x`.
  return ec == std::errc() && p == s.data() + s.size();
}

// Dot-separated pre-release fields: numbers below words, numbers by value,
// words by bytes, a shorter list first when one is a prefix of the other.
std::strong_ordering compare_pre(std::string_view a, std::string_view b) {
  auto numeric = [](std::string_view f) {
    return !f.empty() && f.find_first_not_of("0123456789") == std::string_view::npos;
  };
  while (!a.empty() && !b.empty()) {
    auto fa = a.substr(0, a.find('.')), fb = b.substr(0, b.find('.'));
    // The last field has no dot after it, so the min keeps the cut within the view.
    a.remove_prefix(std::min(a.size(), fa.size() + 1));
    b.remove_prefix(std::min(b.size(), fb.size() + 1));
    bool na = numeric(fa), nb = numeric(fb);
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    if (na && fa.size() != fb.size()) return fa.size() <=> fb.size();  // no leading zeros
    if (auto c = fa.compare(fb); c != 0) return c <=> 0;
  }
  // At least one list has run out: `rc` against `rc.1` leaves 0 and 1 characters, so `rc` comes
  // first.
  return a.size() <=> b.size();
}

}  // namespace

std::strong_ordering precedence(const SemVer& a, const SemVer& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  // A pre-release comes before its release: 1.0.0-rc.1 is less than 1.0.0.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  return compare_pre(a.pre, b.pre);
}

std::string SemVer::to_string() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

common::Result<SemVer, std::string> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
  }
  unsigned* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = i < 2 ? core.find('.') : core.size();
    if (dot == std::string_view::npos || !parse_number(core.substr(0, dot), *parts[i])) {
      return common::err(fmt::format("invalid version `{}`", text));
    }
    core = i < 2 ? core.substr(dot + 1) : std::string_view{};
  }
  if ((text.find('-') != std::string_view::npos && v.pre.empty()) ||
      (text.find('+') != std::string_view::npos && v.build.empty())) {
    return common::err(fmt::format("invalid version `{}`", text));
  }
  return v;
}

}  // namespace framework
