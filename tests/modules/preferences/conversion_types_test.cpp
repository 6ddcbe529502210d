/*
 * Checks how the conversion settings turn into JSON and back. Writing is compared as exact text,
 * including member order, and reading is checked through the result's ok state and its exact error
 * message. Serialized values keep the order their members were written in, and converting one to
 * plain json sorts them, which explains the two orders in the expected strings.
 */
#include <gtest/gtest.h>

#include "modules/preferences/conversion_types.h"

namespace {

using augment::ConversionKind;
using nlohmann::json;

TEST(ConversionKind, WritesTaggedMembers) {
  EXPECT_EQ(ConversionKind::image(augment::ImageFormat::Webp, 85, std::nullopt).serialize().dump(),
            R"({"type":"image","format":"webp","quality":85,"maxDimension":null})");
  // A quality and dimension of 0 are written as 0. Only an unset dimension becomes null.
  EXPECT_EQ(ConversionKind::image(augment::ImageFormat::Jpeg, 0, 0).serialize().dump(),
            R"({"type":"image","format":"jpeg","quality":0,"maxDimension":0})");
  EXPECT_EQ(json(ConversionKind::document(augment::DocumentFormat::PlainText).serialize()).dump(),
            R"({"format":"plainText","type":"document"})");
}

// One input and the exact error it must give, so a change in the wording of a message counts as a
// failure.
struct KindCase {
  const char* text;
  const char* error;  // nullptr: reads
};

// The readable rows show that type need not come first, that maxDimension may be absent or null,
// and that a document ignores a quality member. The failing rows show that names are
// case-sensitive and that quality must be a whole number from 0 to 255, so 256, -1 and 85.5 each
// fail with their own message.
TEST(ConversionKind, ReaderCases) {
  const KindCase cases[] = {
      {R"({"format": "png", "quality": 40, "type": "image"})", nullptr},
      {R"({"type": "document", "format": "html", "quality": 5})", nullptr},
      {R"({"type": "image", "format": "gif", "quality": 1, "maxDimension": null})", nullptr},
      {R"({"format": "webp", "quality": 85})", "missing field `type`"},
      {R"({"type": "video", "format": "webp"})", "unknown variant `video`, expected `image` or `document`"},
      {R"({"type": "image", "format": "WEBP", "quality": 85})",
       "unknown variant `WEBP`, expected one of `webp`, `jpeg`, `png`, `gif`"},
      {R"({"type": "document", "format": "Markdown"})",
       "unknown variant `Markdown`, expected one of `plainText`, `markdown`, `html`"},
      {R"({"type": "image", "format": "webp", "quality": 256})", "invalid value: integer `256`, expected u8"},
      {R"({"type": "image", "format": "webp", "quality": -1})", "invalid value: integer `-1`, expected u8"},
      {R"({"type": "image", "format": "webp", "quality": 85.5})",
       "invalid type: floating point `85.5`, expected u8"},
      {R"({"type": "image", "format": "webp"})", "missing field `quality`"},
      {R"("image")", "invalid type: string \"image\", expected internally tagged enum ConversionKind"},
  };
  for (const KindCase& c : cases) {
    auto r = ConversionKind::deserialize(json::parse(c.text));
    if (c.error) {
      // A row that wrongly reads ends the whole test here, because asking for its error would make
      // no sense. Other mismatches are noted and the loop goes on.
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    } else {
      // The message after the check is evaluated only when the check fails, so error() is not
      // called on a good result.
      EXPECT_TRUE(r.ok()) << c.text << ": " << r.error();
    }
  }
}

// A dimension of 0 must stay 0 and an absent one must come back as null, so a reader that treated
// 0 as unset would fail here.
TEST(ConversionKind, RoundTripsOptionalDimension) {
  auto zero = ConversionKind::deserialize(json::parse(R"({"type":"image","format":"png","quality":1,"maxDimension":0})"));
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(zero->as_image()->max_dimension, 0u);
  EXPECT_EQ(zero->serialize()["maxDimension"], 0);
  auto absent = ConversionKind::deserialize(json::parse(R"({"type":"image","format":"png","quality":1})"));
  ASSERT_TRUE(absent.ok());
  EXPECT_TRUE(absent->serialize()["maxDimension"].is_null());
  auto doc = ConversionKind::deserialize(json::parse(R"({"type":"document","format":"html","quality":5})"));
  ASSERT_TRUE(doc.ok());
  // The quality given to the document was accepted when read but is not kept, so it is gone from
  // the text.
  EXPECT_EQ(doc->serialize().dump(), R"({"type":"document","format":"html"})");
}

// Leaving out sourceExtensions gives an empty list, but an explicit null is an error. The nested
// kind is also written in full, with the maxDimension that the input left out.
TEST(QuickConvertPreset, SourceExtensionsOptionalButNotNull) {
  auto p = augment::QuickConvertPreset::deserialize(
      json::parse(R"({"id":"preset-1","label":"Web","kind":{"type":"image","format":"webp","quality":70}})"));
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->serialize().dump(),
            R"({"id":"preset-1","label":"Web","kind":{"type":"image","format":"webp","quality":70,)"
            R"("maxDimension":null},"sourceExtensions":[]})");
  auto bad = augment::QuickConvertPreset::deserialize(json::parse(
      R"({"id":"p","label":"l","kind":{"type":"document","format":"html"},"sourceExtensions":null})"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid type: null, expected a sequence");
  auto no_label = augment::QuickConvertPreset::deserialize(
      json::parse(R"({"id":"p","kind":{"type":"document","format":"html"}})"));
  ASSERT_FALSE(no_label.ok());
  EXPECT_EQ(no_label.error(), "missing field `label`");
}

// The defaults must survive a write and a read unchanged, and a missing member is reported rather
// than filled in from them.
TEST(ConversionSettings, DefaultsAndRequiredMembers) {
  augment::ConversionSettings s;
  EXPECT_EQ(json(s.serialize()).dump(),
            R"({"defaultDocument":{"format":"markdown","type":"document"},)"
            R"("defaultImage":{"format":"webp","maxDimension":null,"quality":85,"type":"image"},"quickPresets":[]})");
  auto back = augment::ConversionSettings::deserialize(s.serialize());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, s);
  json v = s.serialize();
  // Two members are removed, but the answer names just one, defaultDocument, so reading stops at
  // the first error and does not collect them.
  v.erase("defaultDocument");
  v.erase("quickPresets");
  auto missing = augment::ConversionSettings::deserialize(v);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "missing field `defaultDocument`");
}

}  // namespace
