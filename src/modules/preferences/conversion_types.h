#pragma once
// Conversion targets, saved quick presets and the "conversion" section of
// the preferences, with their JSON readers and writers. Each writes one
// form, its members in the order of the record; a stored copy is sorted
// by the store.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace augment {

enum class ImageFormat : uint8_t { Webp = 0, Jpeg = 1, Png = 2, Gif = 3 };
inline constexpr std::array<const char*, 4> kImageFormatNames = {"webp", "jpeg", "png", "gif"};

enum class DocumentFormat : uint8_t { PlainText = 0, Markdown = 1, Html = 2 };
inline constexpr std::array<const char*, 3> kDocumentFormatNames = {"plainText", "markdown", "html"};

const char* name_of(ImageFormat format);
const char* name_of(DocumentFormat format);

struct ImageTarget {
  ImageFormat format = ImageFormat::Webp;
  uint8_t quality = 0;
  std::optional<uint32_t> max_dimension;  // unset: keep the size
  friend bool operator==(const ImageTarget&, const ImageTarget&) = default;
};

struct DocumentTarget {
  DocumentFormat format = DocumentFormat::PlainText;
  friend bool operator==(const DocumentTarget&, const DocumentTarget&) = default;
};

// One conversion target, tagged by "type": "image" or "document".
struct ConversionKind {
  std::variant<ImageTarget, DocumentTarget> target;

  static ConversionKind image(ImageFormat format, uint8_t quality, std::optional<uint32_t> max_dimension);
  static ConversionKind document(DocumentFormat format);

  bool is_image() const { return std::holds_alternative<ImageTarget>(target); }
  bool is_document() const { return std::holds_alternative<DocumentTarget>(target); }
  const ImageTarget* as_image() const { return std::get_if<ImageTarget>(&target); }
  const DocumentTarget* as_document() const { return std::get_if<DocumentTarget>(&target); }

  // "type", "format", then for images "quality" and "maxDimension" (null when unset).
  nlohmann::ordered_json serialize() const;

  static common::Result<ConversionKind, std::string> deserialize(const nlohmann::json& value);
  static common::Result<ConversionKind, std::string> deserialize(const nlohmann::ordered_json& value);

  friend bool operator==(const ConversionKind&, const ConversionKind&) = default;
};

struct QuickConvertPreset {
  std::string id;
  std::string label;
  ConversionKind kind;
  std::vector<std::string> source_extensions;  // empty: every item of the kind's class

  nlohmann::ordered_json serialize() const;
  static common::Result<QuickConvertPreset, std::string> deserialize(const nlohmann::json& value);
  static common::Result<QuickConvertPreset, std::string> deserialize(const nlohmann::ordered_json& value);

  friend bool operator==(const QuickConvertPreset&, const QuickConvertPreset&) = default;
};

// The "conversion" section of the preferences.
struct ConversionSettings {
  ConversionKind default_image = ConversionKind::image(ImageFormat::Webp, 85, std::nullopt);
  ConversionKind default_document = ConversionKind::document(DocumentFormat::Markdown);
  std::vector<QuickConvertPreset> quick_presets;

  nlohmann::ordered_json serialize() const;
  static common::Result<ConversionSettings, std::string> deserialize(const nlohmann::json& value);
  static common::Result<ConversionSettings, std::string> deserialize(const nlohmann::ordered_json& value);

  friend bool operator==(const ConversionSettings&, const ConversionSettings&) = default;
};

}  // namespace augment
