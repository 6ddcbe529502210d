/*
 * Turns the update service's JSON answer into a Manifest and converts dates between text and
 * fields. parse_manifest reads the keys, then passes the date to parse_rfc3339 and the package URL
 * to check_https_url, so a returned manifest has an https URL and, if dated, a valid date. Version
 * and signature stay plain text for the caller to interpret. date_text works on its own and
 * formats a Timestamp for display.
 */
#include "framework/plugins/updater_manifest.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>

#include "common/json_parse.h"
#include "common/json_read.h"
#include "framework/plugins/updater_http.h"

namespace framework::updater {
namespace {

namespace jr = common::json_read;

// Exactly `n` digits at `pos`, or nothing.
std::optional<unsigned> digits(std::string_view s, size_t pos, size_t n) {
  if (pos + n > s.size()) return std::nullopt;
  unsigned v = 0;
  // Reading into an unsigned takes no sign or space, and the end check refuses a short run such as
  // "5x".
  auto [p, ec] = std::from_chars(s.data() + pos, s.data() + pos + n, v);
  if (ec != std::errc() || p != s.data() + pos + n) return std::nullopt;
  return v;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table.
unsigned days_in(int year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

common::Result<Timestamp, std::string> parse_rfc3339(std::string_view s) {
  auto fail = [&] { return common::err(fmt::format("invalid RFC 3339 date-time `{}`", s)); };
  auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  // The digit tests come first: a parsed second proves at least 19 characters, which keeps the
  // separator lookups in range.
  if (!year || !month || !day || !hour || !minute || !second || s[4] != '-' || s[7] != '-' ||
      (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || s[13] != ':' || s[16] != ':') {
    return fail();
  }
  Timestamp t{static_cast<int>(*year), *month, *day, *hour, *minute, *second, 0, 0};
  // The month is tested before days_in uses it. A leap second, written as 60, is refused.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in(t.year, t.month) || t.hour > 23 ||
      t.minute > 59 || t.second > 59) {
    return fail();
  }
  size_t pos = 19;
  if (pos < s.size() && s[pos] == '.') {
    size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return fail();
    // ".25" is padded to "250000000", giving 250000000 nanoseconds. A longer fraction is cut, not
    // rounded.
    std::string frac(s.substr(start, std::min<size_t>(pos - start, 9)));
    frac.resize(9, '0');
    t.nanos = *digits(frac, 0, 9);
  }
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    auto oh = digits(s, pos + 1, 2), om = digits(s, pos + 4, 2);
    // Parsed offset minutes prove that the colon's position exists. "-05:30" becomes -19800
    // seconds.
    if (!oh || !om || s[pos + 3] != ':' || *oh > 23 || *om > 59) return fail();
    t.offset_seconds = (s[pos] == '-' ? -1 : 1) * static_cast<int>(*oh * 3600 + *om * 60);
    pos += 6;
  } else {
    // A time without "Z" or an offset is refused.
    return fail();
  }
  if (pos != s.size()) return fail();
  return t;
}

std::string date_text(const Timestamp& t) {
  std::string frac = fmt::format("{:09}", t.nanos);
  while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
  int off = t.offset_seconds < 0 ? -t.offset_seconds : t.offset_seconds;
  // A year outside 0 to 9999 gets a sign, so 12345 prints as "+12345" and -5 as "-0005".
  std::string year = t.year >= 0 && t.year <= 9999 ? fmt::format("{:04}", t.year) : fmt::format("{:+05}", t.year);
  return fmt::format("{}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:{:02}", year, t.month, t.day, t.hour, t.minute,
                     t.second, frac, t.offset_seconds < 0 ? '-' : '+', off / 3600, off / 60 % 60, off % 60);
}

common::Result<Manifest, std::string> parse_manifest(std::string_view body) {
  auto fail = [](std::string_view why) { return common::err(fmt::format("invalid update manifest: {}", why)); };
  auto parsed = common::parse_json(body);
  // Only excessive nesting keeps its own message; other parse errors become "not JSON".
  if (!parsed) return fail(parsed.error() == common::json_too_deep_text() ? parsed.error() : "not JSON");
  const nlohmann::json& json = *parsed;
  Manifest m;
  std::optional<std::string> date;
  // The flag marks a required key, and a returned value is the failure text. The date is read as
  // text first because it still has to be parsed.
  if (auto f = jr::object<nlohmann::json>(json, "an update manifest",
                          {
                              {"notes", false, jr::nullable_text(m.notes)},
                              {"pub_date", false, jr::nullable_text(date)},
                              {"signature", true, jr::text(m.signature)},
                              {"url", true, jr::text(m.url)},
                              {"version", true, jr::text(m.version)},
                          })) {
    return fail(*f);
  }
  if (date) {
    auto t = parse_rfc3339(*date);
    if (!t) return fail(t.error());
    m.pub_date = *t;
  }
  if (auto url = check_https_url(m.url); !url) return fail(fmt::format("package URL: {}", url.error()));
  return m;
}

}  // namespace framework::updater
