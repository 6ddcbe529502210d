/*
 * Decides from an item's name whether it can be converted and which presets fit it, and supplies
 * labels and output extensions for the targets. classify_item sorts items by lower-cased
 * extension; preset_applies builds on it, matching the class against the preset's kind first and
 * the extension against the preset's own list second. File contents are not read.
 */
#include "modules/augment/convert/classify.h"

#include <array>

#include <fmt/format.h>

namespace augment::convert {

// Folds A to Z alone, whatever the locale, so the bytes of UTF-8 letters pass unchanged.
static char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string name_extension(std::string_view name) {
  // The last dot decides: "a.tar.GZ" gives "gz". A name without a dot is its own extension, so an
  // item named "png" is classed as an image.
  const size_t dot = name.rfind('.');
  std::string ext(dot == std::string_view::npos ? name : name.substr(dot + 1));
  for (char& c : ext) c = ascii_lower(c);
  return ext;
}

ItemConvertClass classify_item(const stash::StashItem& item) {
  static constexpr std::array<std::string_view, 8> kImage = {"png", "jpg", "jpeg", "gif",
                                                             "bmp", "webp", "tif", "tiff"};
  static constexpr std::array<std::string_view, 7> kDocument = {"txt", "text", "md", "markdown",
                                                                "htm", "html", "pdf"};
  const std::string ext = name_extension(item.name);
  for (std::string_view e : kImage)
    if (ext == e) return ItemConvertClass::Image;
  for (std::string_view e : kDocument)
    if (ext == e) return ItemConvertClass::Document;
  return ItemConvertClass::Unsupported;
}

static bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool preset_applies(const stash::StashItem& item, const QuickConvertPreset& preset) {
  switch (classify_item(item)) {
    case ItemConvertClass::Image:
      if (!preset.kind.is_image()) return false;
      break;
    case ItemConvertClass::Document:
      if (!preset.kind.is_document()) return false;
      break;
    case ItemConvertClass::Unsupported: return false;
  }
  // An empty list sets no limit: the preset fits whatever is in its class.
  if (preset.source_extensions.empty()) return true;
  const std::string ext = name_extension(item.name);
  for (const std::string& entry : preset.source_extensions) {
    // Entries may carry leading dots and capitals, so ".JPG" matches "photo.jpg". It does not
    // match "photo.jpeg", as the spellings are compared literally.
    std::string_view bare(entry);
    while (!bare.empty() && bare.front() == '.') bare.remove_prefix(1);
    if (equals_ignoring_ascii_case(bare, ext)) return true;
  }
  return false;
}

std::string short_label(const ConversionKind& kind) {
  if (const DocumentTarget* doc = kind.as_document()) {
    switch (doc->format) {
      case DocumentFormat::PlainText: return "Plain text";
      case DocumentFormat::Markdown: return "Markdown";
      case DocumentFormat::Html: return "HTML";
    }
  }
  // What is not a document is taken to be an image, so the pointer is used without a test. A third
  // kind would need its own branch above.
  const ImageTarget& image = *kind.as_image();
  switch (image.format) {
    case ImageFormat::Webp: return fmt::format("{} {}%", "WebP", image.quality);
    case ImageFormat::Jpeg: return fmt::format("{} {}%", "JPEG", image.quality);
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Gif: return "GIF";
  }
  // Reached for a value outside the enumerators listed above.
  return "";
}

const char* output_extension(ImageFormat format) {
  switch (format) {
    case ImageFormat::Webp: return "webp";
    case ImageFormat::Jpeg: return "jpg";
    case ImageFormat::Png: return "png";
    case ImageFormat::Gif: return "gif";
  }
  return "";
}

const char* output_extension(DocumentFormat format) {
  switch (format) {
    case DocumentFormat::PlainText: return "txt";
    case DocumentFormat::Markdown: return "md";
    case DocumentFormat::Html: return "html";
  }
  return "";
}

}  // namespace augment::convert
