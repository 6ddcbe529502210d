#pragma once
// Stand-in for the conversion targets that the preferences carry, until the
// real header with its JSON readers and writers is in place. Same names, so
// switching is one include.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace augment {

enum class ImageFormat { Webp, Jpeg, Png, Gif };
enum class DocumentFormat { PlainText, Markdown, Html };

struct ConversionKind {
  enum class Type { Image, Document };
  Type type = Type::Image;
  ImageFormat image_format = ImageFormat::Webp;
  uint8_t quality = 85;
  std::optional<uint32_t> max_dimension;
  DocumentFormat document_format = DocumentFormat::Markdown;
};

struct QuickConvertPreset {
  std::string id;
  std::string label;
  ConversionKind kind;
  std::vector<std::string> source_extensions;
};

}  // namespace augment
