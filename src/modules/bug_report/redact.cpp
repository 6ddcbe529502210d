/*
 * Replaces sensitive pieces of a text with labelled markers. redact runs the rule table from top
 * to bottom, and apply_rule rebuilds the text once per rule, so each rule works on the output of
 * the one before. The IPv4 rule alone has an exception: is_private_ipv4 decides which of its
 * matches stay readable. count_markers works on the text alone and relies on the prefix that
 * marker writes.
 */
#include "modules/bug_report/redact.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <re2/re2.h>

namespace bug_report {
namespace {

// RE2's \s leaves out the vertical tab, so white space is spelt out as
// [\t\n\v\f\r ]; \b and \d are ASCII in RE2, and it matches leftmost-first.
constexpr std::array<RedactionRule, 9> kRules{{
    {"AWS_ACCESS_KEY", R"re(\bAKIA[A-Z0-9]{16}\b)re"},
    {"GITHUB_TOKEN", R"re(\b(?:ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{36,}\b)re"},
    {"BEARER_TOKEN", R"re(\b[Bb]earer[\t\n\v\f\r ]+[A-Za-z0-9._\-+/=]{20,}\b)re"},
    {"JWT", R"re(\beyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,}\b)re"},
    {"EMAIL",
     R"re(\b[A-Za-z0-9._%+\-]+@[A-Za-z0-9](?:[A-Za-z0-9\-]{0,61}[A-Za-z0-9])?)re"
     R"re((?:\.[A-Za-z0-9](?:[A-Za-z0-9\-]{0,61}[A-Za-z0-9])?)+\b)re"},
    {"USER_PATH_WIN", R"re([A-Za-z]:\\Users\\[^\\\t\n\v\f\r "'<>|*?]+(?:\\[^\\\t\n\v\f\r "'<>|*?]*)*)re"},
    {"USER_PATH_MAC", R"re(/Users/[A-Za-z0-9._\-]+(?:/[^\t\n\v\f\r "'<>|*?]*)*)re"},
    {"USER_PATH_LINUX", R"re(/home/[A-Za-z0-9._\-]+(?:/[^\t\n\v\f\r "'<>|*?]*)*)re"},
    {"IPV4_PUBLIC", R"re(\b(?:\d{1,3}\.){3}\d{1,3}\b)re"},
}};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// One rule over the whole text: the text between matches as it stands, each
// match replaced by the marker (private addresses kept).
std::string apply_rule(const RedactionRule& rule, std::string_view text) {
  RE2::Options options;
  options.set_log_errors(false);
  RE2 re(rule.pattern, options);
  // Going on without a rule would let its matches through unredacted, so a pattern that does not
  // compile ends the process.
  if (!re.ok()) {
    std::fputs("redactor pattern compiles\n", stderr);
    std::abort();
  }
  const bool ipv4 = std::string_view(rule.label) == "IPV4_PUBLIC";
  const std::string mark = marker(rule.label);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  re2::StringPiece match;
  // The search gets the whole text and a start offset instead of a shortened view, so \b at pos
  // still sees the character before it.
  while (pos <= text.size() &&
         re.Match(re2::StringPiece(text.data(), text.size()), pos, text.size(), RE2::UNANCHORED, &match, 1)) {
    const size_t start = static_cast<size_t>(match.data() - text.data());
    const size_t end = start + match.size();
    out.append(text.substr(pos, start - pos));
    const std::string_view found = text.substr(start, match.size());
    if (ipv4 && is_private_ipv4(found)) {
      out.append(found);
    } else {
      out.append(mark);
    }
    // An empty match would leave pos where it is and repeat forever; copying one character and
    // stepping past it guarantees progress.
    if (end == start) {  // no pattern matches empty text; step on regardless
      if (end < text.size()) out.push_back(text[end]);
      pos = end + 1;
    } else {
      pos = end;
    }
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

}  // namespace

// The span points at a constant table and stays valid for the life of the process.
std::span<const RedactionRule> redaction_rules() { return kRules; }

std::string marker(std::string_view label) {
  std::string m(kMarkerPrefix);
  m.append(label);
  m.push_back(']');
  return m;
}

bool is_private_ipv4(std::string_view m) {
  for (std::string_view p : {"127.", "10.", "192.168.", "169.254."}) {
    if (starts_with(m, p)) return true;
  }
  if (m == "0.0.0.0") return true;
  std::array<std::string_view, 4> parts;
  size_t n = 0;
  size_t from = 0;
  while (true) {
    const size_t dot = m.find('.', from);
    // Tested before the write below, so a fifth part cannot run past the array.
    if (n == parts.size()) return false;  // more than four parts
    parts[n++] = m.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
    if (dot == std::string_view::npos) break;
    from = dot + 1;
  }
  if (n != 4 || parts[0] != "172") return false;
  unsigned second = 0;
  const auto* first = parts[1].data();
  const auto* last = first + parts[1].size();
  auto [end, ec] = std::from_chars(first, last, second);
  if (ec != std::errc{} || end != last || parts[1].empty() || second > 255) return false;
  return second >= 16 && second <= 31;
}

std::string redact(std::string_view text) {
  if (text.empty()) return {};
  std::string current(text);
  // Order matters where rules overlap: a JWT after "Bearer " becomes one BEARER_TOKEN marker
  // because that rule runs before JWT.
  for (const RedactionRule& rule : kRules) current = apply_rule(rule, current);
  return current;
}

uint32_t count_markers(std::string_view text) {
  uint32_t n = 0;
  for (size_t at = text.find(kMarkerPrefix); at != std::string_view::npos;
       at = text.find(kMarkerPrefix, at + kMarkerPrefix.size())) {
    ++n;
  }
  return n;
}

}  // namespace bug_report
