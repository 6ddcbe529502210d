// The canonical text a report is signed in.

#include <gtest/gtest.h>

#include <string>

#include "modules/bug_report/canonical.h"
#include "modules/bug_report/submit.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

TEST(CanonicalText, SortedCompactAndMinimallyEscaped) {
  struct Case {
    ordered_json value;
    std::string text;
  } cases[] = {
      {ordered_json::parse(R"({"b": 1, "a": [true, null, "say \"hi\""]})"), R"({"a":[true,null,"say \"hi\""],"b":1})"},
      // byte order: upper case first, a prefix before its extensions, non-ASCII last
      {ordered_json::parse(R"({"é": 1, "ab": 2, "a": 3, "B": 4, "a_": 5})"), R"({"B":4,"a":3,"a_":5,"ab":2,"é":1})"},
      {ordered_json(std::string("\b\t\n\f\r\x01\x1f\x7f\\")), "\"\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\\\\\""},
      {ordered_json("a/b ü 😀"), "\"a/b ü 😀\""},
      {ordered_json::parse(R"({"n": [-5, 0, 18446744073709551615], "o": {}, "e": []})"),
       R"({"e":[],"n":[-5,0,18446744073709551615],"o":{}})"},
      {ordered_json::parse(R"({"z": {"y": {"b": false, "a": "x"}}})"), R"({"z":{"y":{"a":"x","b":false}}})"},
      {ordered_json(nullptr), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(bug_report::stable_stringify_value(c.value), c.text) << c.value.dump();
  // The same value read into a sorted or an ordered container gives one text.
  EXPECT_EQ(bug_report::stable_stringify_value(json::parse(R"({"b":1,"a":2})")), R"({"a":2,"b":1})");
}

TEST(CanonicalText, ReportKeysComeOutInByteOrder) {
  bug_report::CollectedContext c;
  c.mandatory = {"0.3.1", "linux", "Debian 12 (kernel 6.1)"};
  c.system_info = {"x86_64", 16384, 2, "en-US"};
  c.prefs = bug_report::summarize_prefs(preferences::Preferences::defaults(), 0);
  c.logs = "a line\n";
  const ordered_json payload = bug_report::app_bug_context(c, {true, true, true});
  EXPECT_EQ(bug_report::stable_stringify_value(payload),
            R"j({"appVersion":"0.3.1","logs":"a line\n","osPlatform":"linux","osVersion":"Debian 12 (kernel 6.1)",)j"
            R"("prefs":{"hideBehavior":"autoHide","reducedMotion":false,"stashItemCount":0,"stashSlotLimit":20,)"
            R"("stashTtlHours":24,"theme":"system"},)"
            R"("systemInfo":{"cpuArch":"x86_64","locale":"en-US","ramMb":16384,"screenCount":2}})");
}

}  // namespace
