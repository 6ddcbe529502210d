/*
 * Tests the shared helpers for results, ids, text encodings, JSON and data folders. Most tests run
 * a table of inputs with known outputs. The JSON writer is also compared with the JSON library's
 * own text, so a change in either shows as a difference. The tests stand alone: the one counter
 * they keep is set back by the test that uses it, and the JSON depth test builds its texts with a
 * small helper.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/json_parse.h"
#include "common/json_text.h"
#include "common/paths.h"
#include "common/quoted.h"
#include "common/result.h"
#include "common/sys_error.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "support/scoped_env.h"

namespace {

// Counts calls of half, which shows whether TRY left quarter before the second call.
int g_halvings = 0;

common::Result<int, std::string> half(int n) {
  ++g_halvings;
  if (n % 2 != 0) return common::err("odd: " + std::to_string(n));
  return n / 2;
}

common::Result<int, std::string> quarter(int n) {
  // On success TRY yields the value; on an error it returns that error from quarter at once, so
  // the second halving is not reached.
  const int h = TRY(half(n));
  return TRY(half(h));
}

// A caller's own error type, made from the one passed up.
struct Wrapped {
  // Being explicit, it is not used for silent conversions; TRY has to construct the caller's error
  // type from the string passed up.
  explicit Wrapped(std::string t) : text("wrapped " + std::move(t)) {}
  std::string text;
};

common::Status<Wrapped> quarter_or_wrapped(int n) {
  // The number is dropped; the error alone matters, and it changes type on the way out.
  TRY(quarter(n));
  return common::Unit{};
}

TEST(Result, TryPassesTheValueOnAndTheFirstErrorUp) {
  struct Case {
    int n;
    std::optional<int> value;
    const char* error;
    int halvings;
  };
  // 8 gives 4, then 2, after two calls. 6 gives 3, which the second call refuses. 5 is refused by
  // the first call, so the count stays at 1.
  for (const Case& c : {Case{8, 2, nullptr, 2}, Case{6, std::nullopt, "odd: 3", 2}, Case{5, std::nullopt, "odd: 5", 1}}) {
    g_halvings = 0;
    auto r = quarter(c.n);
    EXPECT_EQ(g_halvings, c.halvings) << c.n;
    if (c.value) {
      ASSERT_TRUE(r.ok()) << c.n;
      EXPECT_EQ(*r, *c.value);
    } else {
      ASSERT_FALSE(r.ok()) << c.n;
      EXPECT_EQ(r.error(), c.error);
      // Runs the halvings again, so it has to come after the count was compared.
      EXPECT_EQ(quarter_or_wrapped(c.n).error().text, std::string("wrapped ") + c.error);
    }
  }
  EXPECT_TRUE(quarter_or_wrapped(4).ok());
}

TEST(Uuid, IsLowerCaseVersion4AndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto u = common::uuid_v4();
    ASSERT_EQ(u.size(), 36u);
    EXPECT_TRUE(common::is_uuid(u));
    // Position 14 opens the third group and holds the version. Position 19 opens the fourth, where
    // the two top bits are fixed at 10, leaving 8, 9, a or b.
    EXPECT_EQ(u[14], '4');
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos);
    for (char c : u) EXPECT_FALSE(c >= 'A' && c <= 'Z');
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, TextForms) {
  // Reading is wider than writing: capitals and the 32 digits without dashes are accepted, though
  // uuid_v4 gives neither. A missing digit, another separator or a letter past f is refused.
  EXPECT_TRUE(common::is_uuid("0F6B2C4A-1D2E-4F00-8A9B-112233445566"));
  EXPECT_TRUE(common::is_uuid("0f6b2c4a1d2e4f008a9b112233445566"));
  EXPECT_FALSE(common::is_uuid("0f6b2c4a-1d2e-4f00-8a9b-11223344556"));
  EXPECT_FALSE(common::is_uuid("0f6b2c4a-1d2e-4f00-8a9b_112233445566"));
  EXPECT_FALSE(common::is_uuid("zf6b2c4a-1d2e-4f00-8a9b-112233445566"));
  EXPECT_FALSE(common::is_uuid(""));
}

struct Utf8Case {
  const char* name;
  std::string in;
  std::string out;
};

TEST(Utf8, LossyReplacesEachMaximalSubpart) {
  // U+FFFD, the replacement character, in UTF-8.
  const std::string R = "\xEF\xBF\xBD";
  // A sequence cut short counts once, as long as its bytes could have begun a valid one: E2 82
  // gives one replacement. Bytes that could not are replaced singly: after ED the byte A0 is not
  // allowed, so ED A0 80 gives three.
  const Utf8Case cases[] = {
      {"ascii", "abc", "abc"},
      {"valid multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80z", "a" + R + "z"},
      {"truncated 3-byte is one subpart", "\xE2\x82z", R + "z"},
      {"truncated 4-byte is one subpart", "\xF0\x9F\x98", R},
      {"overlong C0", "\xC0\xAF", R + R},
      {"surrogate ED A0", "\xED\xA0\x80", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"FF", "\xFF", R},
      {"unicode table example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + R + R + R + "b" + R + "c" + R + R + "d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::decode_utf8_lossy(c.in), c.out) << c.name;
    EXPECT_EQ(common::is_valid_utf8(c.in), c.in == c.out) << c.name;
  }
  // The prefix ends before the unfinished sequence E2 82, leaving the 2 bytes of "ab".
  EXPECT_EQ(common::valid_utf8_prefix("ab\xE2\x82"), 2u);
}

TEST(SysError, TextCarriesCode) {
  EXPECT_EQ(common::os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(common::IoError::from(std::make_error_code(std::errc::permission_denied)).to_string(),
            "Permission denied (os error 13)");
}

TEST(Base64, RoundTripsAllLengths) {
  std::string bytes;
  // The input grows by one byte a round, from 0 to 69, so each remainder of 3 and its padding
  // occurs. 4 bytes give 4 * ((4 + 2) / 3) = 8 characters.
  for (int n = 0; n < 70; ++n) {
    auto enc = common::base64_encode(bytes);
    EXPECT_EQ(enc.size(), 4 * ((bytes.size() + 2) / 3));
    auto dec = common::base64_decode(enc);
    ASSERT_TRUE(dec) << n;
    EXPECT_EQ(*dec, bytes);
    // Steps of 37 soon pass 127, so bytes with the top bit set are covered too.
    bytes.push_back(static_cast<char>(n * 37 + 5));
  }
  EXPECT_EQ(common::base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(common::base64_encode("fo"), "Zm8=");
}

TEST(Base64, StrictDecodeRefuses) {
  // Missing, misplaced or surplus padding, white space, the URL alphabet and text after the
  // padding. "Zh==" and "Zm9=" have the right shape, but the bits left over in their last
  // character are not zero, so they would be second spellings of the same bytes.
  for (const char* bad : {"Zm8", "Zm8=\n", "Zm 8=", "Zm-_", "Zg==Zg==", "Zh==", "Zm9=", "=Zm8", "Z===",
                          "Zm8==="}) {
    EXPECT_FALSE(common::base64_decode(bad)) << bad;
  }
  EXPECT_EQ(*common::base64_decode(""), "");
}

TEST(Quoted, EscapesLikeAStringLiteral) {
  EXPECT_EQ(common::quoted("quit"), "\"quit\"");
  EXPECT_EQ(common::quoted("a\\b\"\n\t\x01"), "\"a\\\\b\\\"\\n\\t\\u{1}\"");
  // The length is given because the text starts with a NUL, which would otherwise end it. NUL has
  // its short escape, while 7f is written by its number.
  EXPECT_EQ(common::quoted(std::string_view("\0\x7f", 2)), "\"\\0\\u{7f}\"");
  EXPECT_EQ(common::quoted("\xc3\xa9"), "\"\xc3\xa9\"");
}

}  // namespace

namespace {

// An empty `close` gives text that is opened `depth` times and not closed.
std::string nested(size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
  std::string out;
  for (size_t i = 0; i < depth; ++i) out += open;
  out += inner;
  for (size_t i = 0; i < depth; ++i) out += close;
  return out;
}

}  // namespace

TEST(ParseJson, NestingIsBoundedAsTheTextIsRead) {
  const std::string deep = "arrays and objects are nested deeper than 256 levels";
  // The limit itself parses, and one level more is refused. The text that is not closed must
  // report its depth, not bad JSON: the reader stops at the limit without going on to the end.
  struct Case {
    std::string text;
    std::string error;  // empty: parses
  } cases[] = {
      {nested(common::kMaxJsonDepth, "[", "1", "]"), ""},
      {nested(common::kMaxJsonDepth, "{\"a\":", "null", "}"), ""},
      {nested(common::kMaxJsonDepth + 1, "[", "1", "]"), deep},
      {nested(200'000, "[", "", "]"), deep},
      {nested(200'000, "{\"a\":", "{}", "}"), deep},
      {"{\"payload\": 1, \"x\": " + nested(200'000, "[", "", "]") + "}", deep},
      {"[\"" + std::string(100'000, '[') + "\"]", ""},  // brackets inside a string
      {"{\"payload\": ", "the text is not valid JSON"},
      {nested(200'000, "[", "", ""), deep},  // never closed
  };
  for (const Case& c : cases) {
    // Shortened because some of these texts run to hundreds of thousands of characters.
    SCOPED_TRACE(c.text.substr(0, 40));
    auto value = common::parse_json(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(value) << value.error();
    } else {
      ASSERT_FALSE(value);
      EXPECT_EQ(value.error(), c.error);
    }
  }
}

TEST(JsonText, FloatsInTheirShortestForm) {
  // The plain form is used from 0.00001 up to below 1e16, with ".0" on whole numbers; outside that
  // range the exponent has no plus sign and no leading zero. Minus zero keeps its sign.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1e-7, "1e-7"},       {1e21, "1e21"},      {0.9399999976158142, "0.9399999976158142"},
      {120.0, "120.0"},     {0.0, "0.0"},        {-0.0, "-0.0"},
      {1e15, "1000000000000000.0"}, {1e16, "1e16"}, {123456789012345680000.0, "1.2345678901234568e20"},
      {0.00001, "0.00001"}, {0.000001, "1e-6"},  {-1.5e-10, "-1.5e-10"},
      {0.18000000715255737, "0.18000000715255737"}, {5.0, "5.0"}, {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},   {12.5, "12.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::shortest_float(c.value), c.text);
    // Written inside a document, strings and integers untouched.
    nlohmann::ordered_json doc = {{"f", c.value}, {"n", -12}, {"s", "1e-07 \"2.50\""}};
    EXPECT_EQ(common::json_text(doc), std::string("{\"f\":") + c.text + ",\"n\":-12,\"s\":\"1e-07 \\\"2.50\\\"\"}");
  }
  EXPECT_EQ(common::json_text(nlohmann::json::parse("[1e-07, [2.5e+21, 3]]"), 1), "[\n 1e-7,\n [\n  2.5e21,\n  3\n ]\n]");
}

TEST(JsonText, OnePassEqualsDumpThenShortestFloats) {
  // Tricky documents: floats and exponents at every depth, strings that
  // look like numbers or hold quotes, escapes, control and non-ASCII
  // characters, invalid UTF-8 (replace handler), empty containers.
  const std::string bad = std::string("a\xff") + "b\xc3";
  // JSON has no NaN or infinity, and the library writes them as null, so those two must not reach
  // the float form.
  std::vector<nlohmann::ordered_json> docs = {
      nlohmann::ordered_json::parse(R"({"z":1.5,"a":[1e-7,-0.0,2.5e21,{"k":[]}],"e":{},"s":"-1.50e+3 \"9.0\" \\"})"),
      nlohmann::ordered_json::parse(R"([[[0.1,[0.2,[1e300]]]],-9007199254740993,18446744073709551615,true,null])"),
      {{"d\"1.0\"", "caf\u00e9 \u2603 \U0001F600"}, {"ctl", std::string("\x01\n\t\x7f", 4)}, {"bad", bad}},
      {{"nan", std::nan("")}, {"inf", HUGE_VAL}, {"big", 1e15}, {"tiny", 5e-324}, {"n", -12}},
      nlohmann::ordered_json::array(),
      nlohmann::ordered_json("1.25"),
      nlohmann::ordered_json(0.94),
  };
  using H = nlohmann::ordered_json::error_handler_t;
  for (const auto& doc : docs) {
    // -1 keeps the text on one line; 0 breaks lines without indenting them.
    for (int indent : {-1, 0, 2, 4}) {
      for (bool ascii : {false, true}) {
        for (H handler : {H::replace, H::ignore}) {
          // The reference takes two steps, the library's dump and then a rewrite of its floats;
          // json_text has to reach the same text in one.
          EXPECT_EQ(common::json_text(doc, indent, ascii, handler),
                    common::shortest_floats(doc.dump(indent, ' ', ascii, handler)))
              << doc.dump(-1, ' ', true, H::replace) << " indent " << indent << " ascii " << ascii;
        }
      }
    }
  }
  // The strict handler throws the library's error for invalid UTF-8, nested too.
  nlohmann::json nested = {{"k", {1.5, bad}}};
  // No handler is passed, so this also shows that the strict one is the default.
  EXPECT_THROW(common::json_text(nested), nlohmann::json::type_error);
  nlohmann::json key_bad = {{bad, 1}};
  EXPECT_THROW(common::json_text(key_bad, 2), nlohmann::json::type_error);
}

TEST(JsonText, StringsAsTheLibraryWritesThem) {
  // Random strings of plain ASCII, escapes, every kind of UTF-8 sequence and
  // bytes that break one (lone, cut short, overlong, surrogates, past
  // U+10FFFF), long runs among them: the text is the library's, byte for byte.
  const std::vector<std::string> pieces = {
      "plain text run ", "\"", "\\", "/", std::string(1, '\0'), "\x01", "\x1f", "\b\f\n\r\t", "\x7f",
      "\u00e9", "\u07ff", "\u0800", "\u20ac", "\ud7ff", "\ue000", "\uffff", "\U00010000", "\U0001F600",
      "\U0010FFFF", "\x80", "\xbf", "\xc0\xaf", "\xc1\xbf", "\xc3", "\xe2\x82", "\xe0\x9f\xbf", "\xed\xa0\x80",
      "\xf0\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", std::string(40, 'x'),
  };
  // A fixed seed, so a failing round comes back in the next run.
  std::mt19937 rng(7);
  using H = nlohmann::json::error_handler_t;
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const int count = static_cast<int>(rng() % 8);
    // Neighbouring pieces can join: "\xc3" followed by "\x80" is a valid character, though each
    // alone is broken.
    for (int i = 0; i < count; ++i) s += pieces[rng() % pieces.size()];
    for (bool ascii : {false, true}) {
      for (H handler : {H::strict, H::replace, H::ignore}) {
        std::string expected;
        bool threw = false;
        try {
          expected = nlohmann::json(s).dump(-1, ' ', ascii, handler);
        } catch (const nlohmann::json::type_error&) {
          threw = true;
        }
        // Starts with a character in place, so overwriting the output instead of appending to it
        // would show.
        std::string out = "x";
        if (threw) {
          // Whether to throw is also taken from the library: where its dump throws, the append
          // must too.
          EXPECT_THROW(common::append_json_string(out, s, ascii, handler), nlohmann::json::type_error);
          continue;
        }
        common::append_json_string(out, s, ascii, handler);
        ASSERT_EQ(out, "x" + expected) << nlohmann::json(s).dump(-1, ' ', true, H::replace) << " ascii " << ascii;
      }
    }
  }
}

TEST(Paths, DataFoldersFollowTheBaseDirectoryRules) {
  test_support::ScopedEnv env;
  env.set("HOME", "/home/jane");
  env.set("XDG_DATA_HOME", "relative/data");  // not absolute: ignored
  // The empty entries, between the two colons and after the last, are dropped.
  env.set("XDG_DATA_DIRS", "/opt/share::/usr/share:");
  EXPECT_EQ(common::data_home(), std::filesystem::path("/home/jane/.local/share"));
  EXPECT_EQ(common::system_data_dirs(),
            (std::vector<std::filesystem::path>{"/opt/share", "/usr/share"}));
  env.set("XDG_DATA_HOME", "/data");
  // With the variable unset, the two standard folders are used, in this order.
  env.unset("XDG_DATA_DIRS");
  EXPECT_EQ(common::data_home(), std::filesystem::path("/data"));
  EXPECT_EQ(common::system_data_dirs(),
            (std::vector<std::filesystem::path>{"/usr/local/share", "/usr/share"}));
}
