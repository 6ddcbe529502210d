/*
 * Checks which conversion class an item gets from its name, when a quick-convert preset applies to
 * it, and what labels and error texts read like. Nothing here touches a file: named() sets a name
 * and leaves the other fields at their defaults, which is enough input for the functions under
 * test. The preset cases build on the classes proved first, because a preset has to agree with the
 * item's class as well as with its extension list.
 */
#include "modules/augment/convert/classify.h"

#include <gtest/gtest.h>

#include "modules/augment/error.h"

namespace augment::convert {
namespace {

stash::StashItem named(std::string name) {
  stash::StashItem item;
  item.name = std::move(name);
  return item;
}

TEST(ClassifyItem, ByLastExtensionOfTheNameOnly) {
  struct Case { const char* name; ItemConvertClass want; };
  // The text after the last dot decides, whatever its case, so "archive.tar.gz" is judged as gz. A
  // name without a dot is taken whole: "png" is an image, "README" is nothing known.
  const Case cases[] = {
      {"photo.JPG", ItemConvertClass::Image},      {"Report.PDF", ItemConvertClass::Document},
      {"archive.tar.gz", ItemConvertClass::Unsupported}, {"README", ItemConvertClass::Unsupported},
      {"png", ItemConvertClass::Image},            {"md", ItemConvertClass::Document},
      {".md", ItemConvertClass::Document},         {"notes.", ItemConvertClass::Unsupported},
      {"scan.tif", ItemConvertClass::Image},       {"scan.tiff", ItemConvertClass::Image},
      {"page.HTM", ItemConvertClass::Document},    {"x.PNG\xc3\x89", ItemConvertClass::Unsupported},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_item(named(c.name)), c.want) << c.name;

  stash::StashItem folder = named("shots.png");
  // The kind is not consulted: a folder named like a picture is still classed as an image.
  folder.kind = stash::StashItemKind::Folder;
  EXPECT_EQ(classify_item(folder), ItemConvertClass::Image);
}

TEST(PresetApplies, MatchesClassAndExtensions) {
  const ConversionKind image = ConversionKind::image(ImageFormat::Webp, 85, std::nullopt);
  const ConversionKind document = ConversionKind::document(DocumentFormat::Markdown);
  auto preset = [](ConversionKind kind, std::vector<std::string> exts) {
    return QuickConvertPreset{"preset-1", "label", kind, std::move(exts)};
  };
  EXPECT_TRUE(preset_applies(named("a.png"), preset(image, {})));
  EXPECT_TRUE(preset_applies(named("a.png"), preset(image, {".PNG"})));
  // Leading dots and case in a preset's list are ignored, but a trailing space is not trimmed.
  EXPECT_TRUE(preset_applies(named("a.png"), preset(image, {"..png"})));
  EXPECT_FALSE(preset_applies(named("a.png"), preset(image, {"png "})));
  EXPECT_FALSE(preset_applies(named("a.tar.gz"), preset(image, {"tar.gz"})));
  EXPECT_TRUE(preset_applies(named("a.jpg"), preset(image, {"gif", "JPG"})));
  EXPECT_FALSE(preset_applies(named("a.png"), preset(document, {})));
  EXPECT_FALSE(preset_applies(named("a.md"), preset(image, {})));
  EXPECT_TRUE(preset_applies(named("a.md"), preset(document, {})));
  // The extension is listed, yet a zip has no convertible class, so the class check alone refuses
  // it.
  EXPECT_FALSE(preset_applies(named("a.zip"), preset(image, {"zip"})));
}

TEST(ShortLabel, QualityOnlyForLossyNames) {
  struct Case { ConversionKind kind; const char* label; };
  // The size limit stays out of the label, and a quality of 0 is still printed.
  const Case cases[] = {
      {ConversionKind::image(ImageFormat::Png, 40, 800), "PNG"},
      {ConversionKind::image(ImageFormat::Webp, 0, std::nullopt), "WebP 0%"},
      {ConversionKind::image(ImageFormat::Webp, 85, 1920), "WebP 85%"},
      {ConversionKind::image(ImageFormat::Jpeg, 85, std::nullopt), "JPEG 85%"},
      {ConversionKind::image(ImageFormat::Gif, 10, std::nullopt), "GIF"},
      {ConversionKind::document(DocumentFormat::PlainText), "Plain text"},
      {ConversionKind::document(DocumentFormat::Markdown), "Markdown"},
      {ConversionKind::document(DocumentFormat::Html), "HTML"},
  };
  for (const Case& c : cases) EXPECT_EQ(short_label(c.kind), c.label);
}

TEST(AugmentError, DisplayTexts) {
  EXPECT_EQ(AugmentError::from_io(common::IoError::from_errno(2)).to_string(),
            "I/O error: No such file or directory (os error 2)");
  EXPECT_EQ(AugmentError::image_processing("x").to_string(), "image processing error: x");
  EXPECT_EQ(AugmentError::zip("y").to_string(), "zip error: y");
  EXPECT_EQ(AugmentError::unsupported_item().to_string(), "unsupported item type for this augmentation");
}

}  // namespace
}  // namespace augment::convert
