#include "modules/bug_report/canonical.h"

#include <algorithm>
#include <vector>

namespace bug_report {
namespace {

template <class J>
void write(const J& v, std::string& out) {
  if (v.is_object()) {
    std::vector<std::pair<const std::string*, const J*>> members;
    members.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(&it.key(), &it.value());
    // std::string compares as unsigned bytes, so a prefix sorts first.
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    out.push_back('{');
    for (size_t i = 0; i < members.size(); ++i) {
      if (i) out.push_back(',');
      out += J(*members[i].first).dump(-1, ' ', false, J::error_handler_t::replace);
      out.push_back(':');
      write(*members[i].second, out);
    }
    out.push_back('}');
  } else if (v.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& e : v) {
      if (!first) out.push_back(',');
      first = false;
      write(e, out);
    }
    out.push_back(']');
  } else {
    // Scalars as the JSON writer writes them: short escapes for \b \t \n \f
    // \r, \u00xx for other control characters, everything else raw.
    out += v.dump(-1, ' ', false, J::error_handler_t::replace);
  }
}

template <class J>
std::string stringify(const J& v) {
  std::string out;
  write(v, out);
  return out;
}

}  // namespace

std::string stable_stringify_value(const nlohmann::ordered_json& value) { return stringify(value); }
std::string stable_stringify_value(const nlohmann::json& value) { return stringify(value); }

}  // namespace bug_report
