/*
 * Checks how a stored preferences record is read from JSON and written back out. A table of small
 * edits to the default record drives one parameterized test, which reads the edited record by
 * three routes and expects the same error text or equal results from them. The tests after it
 * cover what absent parts turn into, the order members are read in, non-finite floats, the two
 * writers and the activation config derived from a record. Expected values that a test doesn't set
 * itself are defaults of the types.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "modules/preferences/preferences.h"

namespace {

using nlohmann::json;
using preferences::ContextMenuActionId;
using preferences::Preferences;

// A stored record with one edit: a member replaced (value given as JSON
// text, so "2e1" stays a float) or removed (value nullopt).
struct Edit {
  // A JSON pointer from the root of the record, such as "/general/theme"; json_pointer throws if a
  // non-empty one lacks the leading slash.
  const char* pointer;
  // As this is JSON text, a string needs its own quotes ("\"Dark\""), and "null" stores a JSON
  // null where nullopt takes the key away. The reader treats the two differently, so a case must
  // pick the right one.
  std::optional<const char*> value;
};

struct ReaderCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<Edit> edits;
  const char* error;  // nullptr: reads
};

// Builds a fresh default record on each call, then applies the edits in the order given, so no
// case sees another's changes.
json edited(const std::vector<Edit>& edits) {
  json v = Preferences::defaults().to_value();
  for (const Edit& e : edits) {
    json::json_pointer ptr(e.pointer);
    if (e.value) {
      // Indexing a mutable value by pointer creates a last key that isn't there yet. That is how
      // UnknownKeysSkipped adds "/version" to a record without one.
      v[ptr] = json::parse(*e.value);
    } else {
      // The erase has to run on the object that holds the key. For "/general/theme" that is the
      // value at "/general"; for "/updates" the parent pointer is empty and means the record
      // itself.
      v[ptr.parent_pointer()].erase(ptr.back());
    }
  }
  return v;
}

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

// The three results come from one value passed as an lvalue, as an ordered_json and as an rvalue,
// so a reader that behaves differently for one of them fails here.
TEST_P(ReaderTable, ReadsOrFailsWithItsText) {
  const ReaderCase& c = GetParam();
  json value = edited(c.edits);
  auto borrowed = Preferences::deserialize(value);
  // Going through text keeps the number kinds: 20.0 is dumped as "20.0" and parsed as a float
  // again. The keys arrive already sorted, because json dumps them that way; another order is
  // tried in MembersReadInByteOrderWhateverTheTextOrder.
  auto ordered = Preferences::deserialize(nlohmann::ordered_json::parse(value.dump()));
  // The temporary is a copy, so whatever the call does with an rvalue leaves value alone.
  auto owned = Preferences::deserialize(json(value));
  if (c.error) {
    // ASSERT rather than EXPECT, so error() isn't asked of a result that succeeded.
    ASSERT_FALSE(borrowed.ok());
    EXPECT_EQ(borrowed.error(), c.error);
    ASSERT_FALSE(ordered.ok());
    EXPECT_EQ(ordered.error(), c.error);
    ASSERT_FALSE(owned.ok());
    EXPECT_EQ(owned.error(), c.error);
  } else {
    ASSERT_TRUE(borrowed.ok()) << borrowed.error();
    ASSERT_TRUE(ordered.ok());
    ASSERT_TRUE(owned.ok());
    EXPECT_EQ(*borrowed, *ordered);
    EXPECT_EQ(*borrowed, *owned);
  }
}

// Errors are compared as whole strings, so changed wording breaks a case. Integer limits are tried
// one past the end: 4294967296 is 2^32, one more than a u32 holds, and 256 is one more than a u8
// holds. "20.0" and "2e1" are both floats to the parser and both reported as `20.0`. With two
// faults in a record only one is reported: bad quality under "compression" wins over a bad theme
// under "general", since "c" sorts before "g".
const ReaderCase kCases[] = {
    {"EmptyRecord",
     {{"/activation", std::nullopt},
      {"/compression", std::nullopt},
      {"/conversion", std::nullopt},
      {"/dropZone", std::nullopt},
      {"/general", std::nullopt},
      {"/updates", std::nullopt},
      {"/contextMenu", std::nullopt}},
     "missing field `activation`"},
    {"OptionalSectionsMissing", {{"/updates", std::nullopt}, {"/contextMenu", std::nullopt}}, nullptr},
    {"UpdatesNull", {{"/updates", "null"}}, "invalid type: null, expected struct UpdatesSettings"},
    {"SectionNotObject", {{"/general", "\"x\""}}, "invalid type: string \"x\", expected struct GeneralSettings"},
    {"RequiredFieldMissing", {{"/general/theme", std::nullopt}}, "missing field `theme`"},
    {"FirstMissingInDeclarationOrder",
     {{"/dropZone/toggleHotkey", std::nullopt}, {"/dropZone/edgeSide", std::nullopt}},
     "missing field `edgeSide`"},
    {"ConversionMember", {{"/conversion/quickPresets", std::nullopt}}, "missing field `quickPresets`"},
    {"OptionalFieldMissing", {{"/general/stashTtlHours", std::nullopt}, {"/dropZone/tooltipDelayMs", std::nullopt}},
     nullptr},
    {"ThemeCase", {{"/general/theme", "\"Dark\""}},
     "unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
    {"EdgeCase", {{"/activation/dwellEdge", "\"Bottom\""}},
     "unknown variant `Bottom`, expected one of `top`, `bottom`, `left`, `right`"},
    {"TriggerName", {{"/activation/enabledTriggers", "[\"clutchKey\", \"hover\"]"}},
     "unknown variant `hover`, expected `dwellEdge` or `clutchKey`"},
    {"EnumNotString", {{"/updates/channel", "1"}}, "invalid type: integer `1`, expected a string"},
    {"ActionNotString", {{"/contextMenu/actions", "[\"open\", 3]"}}, "invalid type: integer `3`, expected a string"},
    {"UnknownActionReads", {{"/contextMenu/actions", "[\"open\", \"pin\"]"}}, nullptr},
    {"IntegerWithFraction", {{"/general/stashSlotLimit", "20.0"}},
     "invalid type: floating point `20.0`, expected u32"},
    {"IntegerWithExponent", {{"/general/stashSlotLimit", "2e1"}},
     "invalid type: floating point `20.0`, expected u32"},
    {"IntegerTooWide", {{"/general/stashSlotLimit", "4294967296"}},
     "invalid value: integer `4294967296`, expected u32"},
    {"ZeroReads", {{"/general/stashSlotLimit", "0"}}, nullptr},
    {"U8TooWide", {{"/compression/quality", "256"}}, "invalid value: integer `256`, expected u8"},
    {"Negative", {{"/activation/dwellThresholdMs", "-1"}}, "invalid value: integer `-1`, expected u64"},
    {"NullIsNotMissing", {{"/general/launchOnStartup", "null"}}, "invalid type: null, expected a boolean"},
    {"TextForFloat", {{"/activation/edgeMarginPx", "\"120\""}}, "invalid type: string \"120\", expected f64"},
    {"ColourTooShort", {{"/general/customAccent", "[255, 0]"}},
     "invalid value: sequence of length 2, expected an array of length 3"},
    {"ColourTooLong", {{"/general/customAccent", "[255, 0, 0, 0]"}},
     "invalid value: sequence of length 4, expected an array of length 3"},
    {"ColourComponent", {{"/general/customTint", "[256, 0, 0]"}}, "invalid value: integer `256`, expected u8"},
    {"ColourReads", {{"/general/customAccent", "[255, 128, 0]"}, {"/general/customTint", "null"}}, nullptr},
    {"FloatOverflowsSingle", {{"/general/backgroundOpacity", "1e39"}},
     "invalid value: floating point `1e+39`, expected a finite f32"},
    {"UnknownKeysSkipped", {{"/version", "2"}, {"/general/foo", "{\"x\": [1]}"}}, nullptr},
    {"FirstFailureByKeyOrder", {{"/general/theme", "\"Dark\""}, {"/compression/quality", "256"}},
     "invalid value: integer `256`, expected u8"},
    {"ImageFormatCase", {{"/conversion/defaultImage/format", "\"WEBP\""}},
     "unknown variant `WEBP`, expected one of `webp`, `jpeg`, `png`, `gif`"},
    {"NoRangeBeyondType",
     {{"/general/backgroundOpacity", "5"}, {"/activation/edgeMarginPx", "-3"}, {"/activation/clutchKey", "\"\""},
      {"/activation/enabledTriggers", "[]"}},
     nullptr},
};

// The lambda puts the case name in place of an index, giving names like
// Preferences/ReaderTable.ReadsOrFailsWithItsText/EmptyRecord that can be filtered on.
INSTANTIATE_TEST_SUITE_P(Preferences, ReaderTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Goes from whole sections missing, to sections present but nearly empty, to a single member
// missing, since defaults are filled in at both levels.
TEST(PreferencesReader, MissingPartsTakeTheirDefaults) {
  auto p = Preferences::deserialize(edited({{"/updates", std::nullopt}, {"/contextMenu", std::nullopt}}));
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*p, Preferences::defaults());

  // An empty list is a value of its own and stays empty; only an absent "actions" key brings the
  // default list back, as the next step shows. The absent "showMore" reads as true.
  p = Preferences::deserialize(edited({{"/updates", "{}"}, {"/contextMenu", "{\"actions\": []}"}}));
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->updates, preferences::UpdatesSettings{});
  EXPECT_TRUE(p->context_menu.actions.empty());
  EXPECT_TRUE(p->context_menu.show_more);

  // The reverse of the step before: a stored false must survive while the missing list beside it
  // is filled in.
  p = Preferences::deserialize(edited({{"/contextMenu/showMore", "false"}, {"/contextMenu/actions", std::nullopt}}));
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->context_menu.actions, preferences::ContextMenuSettings::defaults().actions);
  EXPECT_FALSE(p->context_menu.show_more);
}

TEST(PreferencesReader, ValuesAsRead) {
  auto p = Preferences::deserialize(edited({{"/dropZone/edgeDistancePx", "12"},
                                            {"/general/backgroundOpacity", "0.9399999976158142"},
                                            {"/general/customAccent", "[0, 0, 0]"},
                                            {"/contextMenu/actions", "[\"open\", \"pin\", \"share\"]"}}));
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->drop_zone.edge_distance_px, 12.0);
  // The long decimal is 0.94f widened to double, the form to_value() stores. Narrowing it gives
  // exactly 0.94f again, so plain equality is right here.
  EXPECT_EQ(p->general.background_opacity, 0.94f);
  // Black is a colour that was set and must not be taken for "no colour", which is an empty
  // optional like custom_tint below.
  EXPECT_EQ(p->general.custom_accent, (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_FALSE(p->general.custom_tint.has_value());
  // An action name the reader doesn't know holds its place in the list as Unknown, so "share"
  // stays third.
  EXPECT_EQ(p->context_menu.actions, (std::vector<ContextMenuActionId>{
                                         ContextMenuActionId::Open, ContextMenuActionId::Unknown,
                                         ContextMenuActionId::Share}));
  // Written back in place as "unknown".
  EXPECT_EQ(p->to_value()["contextMenu"]["actions"], json::parse(R"(["open", "unknown", "share"])"));
}

TEST(PreferencesReader, MembersReadInByteOrderWhateverTheTextOrder) {
  // "general" comes first in the text, "compression" first in byte order.
  nlohmann::ordered_json v = nlohmann::ordered_json::object();
  json stored = Preferences::defaults().to_value();
  // ordered_json keeps insertion order, so this assignment is what puts "general" ahead of the
  // others.
  v["general"] = stored["general"];
  // The first of two faults. A reader going by text order would stop here and report the theme
  // instead of the quality set below.
  v["general"]["theme"] = "Dark";
  // "updates" and "contextMenu" are left out, as a record reads without them.
  for (const char* key : {"dropZone", "conversion", "compression", "activation"}) v[key] = stored[key];
  v["compression"]["quality"] = 256;
  v["version"] = 2;
  auto r = Preferences::deserialize(v);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid value: integer `256`, expected u8");

  // Unknown keys are skipped and not written back.
  v["general"]["theme"] = "dark";
  v["general"]["foo"] = 1;
  v["compression"]["quality"] = 10;
  r = Preferences::deserialize(v);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->general.theme, preferences::ThemeMode::Dark);
  EXPECT_FALSE(r->to_value().contains("version"));
  EXPECT_FALSE(r->to_value()["general"].contains("foo"));
}

TEST(PreferencesReader, NonFiniteFloatsAreRefused) {
  // Only a value built in memory can hold these; text cannot.
  json v = Preferences::defaults().to_value();
  // dump() writes infinity and NaN as null, so the table's route through text would lose them; the
  // value goes to the reader directly.
  v["general"]["customTintStrength"] = std::numeric_limits<double>::infinity();
  auto r = Preferences::deserialize(v);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid value: floating point `inf`, expected a finite f32");
  // Starts again from the defaults so that the NaN is the only fault. The member is a double,
  // hence f64 in the text where the one above says f32.
  v = Preferences::defaults().to_value();
  v["activation"]["edgeMarginPx"] = std::numeric_limits<double>::quiet_NaN();
  r = Preferences::deserialize(v);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid value: floating point `nan`, expected a finite f64");
}

TEST(PreferencesWriter, TextWriterKeepsDeclarationOrderAndSingleFloats) {
  Preferences p;
  p.general.custom_tint = std::array<uint8_t, 3>{10, 20, 30};
  std::string text = p.to_json_text();
  EXPECT_EQ(text.substr(0, 14), "{\"activation\":");
  // The quotes and the colon make it match a key and not the same word inside a value. It returns
  // the first match.
  auto pos = [&](const char* key) { return text.find(std::string("\"") + key + "\":"); };
  EXPECT_LT(pos("activation"), pos("compression"));
  EXPECT_LT(pos("compression"), pos("conversion"));
  EXPECT_LT(pos("conversion"), pos("dropZone"));
  EXPECT_LT(pos("dropZone"), pos("general"));
  EXPECT_LT(pos("general"), pos("updates"));
  // "contextMenu" comes last although it sorts before "conversion", which tells declaration order
  // from the sorted order of to_value().
  EXPECT_LT(pos("updates"), pos("contextMenu"));
  // Single floats are written with the fewest digits that identify them, 0.94 and not
  // 0.9399999976158142. Unset options are written as null rather than dropped.
  EXPECT_NE(text.find(R"("general":{"theme":"system","launchOnStartup":false,"stashSlotLimit":20,)"
                      R"("reducedMotion":false,"backgroundOpacity":0.94,"customAccent":null,)"
                      R"("customTint":[10,20,30],"customTintStrength":0.18,"stashTtlHours":24})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("defaultImage":{"type":"image","format":"webp","quality":85,"maxDimension":null})"),
            std::string::npos);
  // A whole double keeps its ".0".
  EXPECT_NE(text.find(R"("edgeMarginPx":120.0)"), std::string::npos);

  // Both writers carry the same keys and values.
  auto back = Preferences::deserialize(nlohmann::ordered_json::parse(text));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, p);
}

TEST(PreferencesWriter, StoredValueReadsBackEqual) {
  Preferences p;
  // Neither 0.3f nor 0.6f is exact in binary, so they show whether widening to double and
  // narrowing back returns the same float.
  p.general.background_opacity = 0.3f;
  p.general.custom_tint_strength = 0.6f;
  p.general.custom_accent = std::array<uint8_t, 3>{0, 0, 0};
  p.updates.skipped_versions = {"0.3.2"};
  p.conversion.quick_presets.push_back(
      {"preset-1", "PNG", augment::ConversionKind::image(augment::ImageFormat::Png, 40, 800), {"jpg"}});
  json stored = json::parse(p.to_value().dump());
  // The nearest float to 0.3, printed as a double. It must be checked before stored is moved from
  // below.
  EXPECT_EQ(stored["general"]["backgroundOpacity"].dump(), "0.30000001192092896");
  auto back = Preferences::deserialize(std::move(stored));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, p);
}

TEST(ActivationConfig, CopiesActivationAndEdgeAlignmentOnly) {
  Preferences a;
  // The same trigger twice, to show that the list is copied as it is, without removing duplicates.
  a.activation.enabled_triggers = {activation::ActivationTriggerKind::DwellEdge,
                                   activation::ActivationTriggerKind::DwellEdge};
  // Negative margins pass through without being clamped.
  a.activation.edge_margin_px = -4.0;
  auto c = a.to_activation_config();
  EXPECT_EQ(c.enabled_triggers, a.activation.enabled_triggers);
  EXPECT_EQ(c.clutch_key, "ShiftLeft");
  EXPECT_EQ(c.dwell_threshold_ms, 400u);
  EXPECT_EQ(c.drag_distance_threshold, 5.0);
  EXPECT_EQ(c.edge_margin_px, -4.0);
  EXPECT_TRUE(c.suppress_in_fullscreen);
  EXPECT_EQ(c.dwell_edge, activation::ScreenEdge::Bottom);
  EXPECT_EQ(c.edge_alignment, activation::EdgeAlignment::Center);

  // These three changes are to fields the config doesn't carry. In particular the drop zone's
  // edge_side doesn't move dwell_edge, which comes from the activation section.
  Preferences b = a;
  b.drop_zone.edge_side = activation::ScreenEdge::Left;
  b.drop_zone.toggle_hotkey = "KeyX";
  b.compression.quality = 10;
  EXPECT_EQ(a.to_activation_config(), b.to_activation_config());
  // The one drop zone field changed here that does reach the config, so the two must now differ.
  b.drop_zone.edge_alignment = activation::EdgeAlignment::End;
  EXPECT_NE(a.to_activation_config(), b.to_activation_config());
}

}  // namespace
