#include <fmt/format.h>

#include <charconv>

#include "framework/context.h"

namespace framework {
namespace {

bool parse_number(std::string_view s, unsigned& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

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
