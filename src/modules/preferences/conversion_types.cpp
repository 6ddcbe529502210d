/*
 * Writes conversion targets, presets and settings as JSON and reads them back. The public members
 * only forward to the write and read functions here, which nest: settings use the preset and
 * target functions, and a preset uses the target ones. The readers are templates so that the
 * sorted and the ordered JSON type go through the same rules. Each reader fills a local record and
 * returns it only when every member was read; otherwise the error text travels up to the caller.
 */
#include "modules/preferences/conversion_types.h"

#include "common/json_read.h"

namespace augment {
namespace {

namespace jr = common::json_read;

// The order matters: read_kind takes index 0 as an image and the other index as a document.
constexpr std::array<const char*, 2> kKindTags = {"image", "document"};

using nlohmann::ordered_json;

ordered_json write_kind(const ConversionKind& kind) {
  ordered_json j = ordered_json::object();
  if (const ImageTarget* image = kind.as_image()) {
    j["type"] = "image";
    j["format"] = name_of(image->format);
    j["quality"] = image->quality;
    // An unset size is written as null rather than left out, so an image target has the same five
    // members either way.
    j["maxDimension"] = image->max_dimension ? ordered_json(*image->max_dimension) : ordered_json(nullptr);
  } else {
    // The variant has two alternatives, so a target that is not an image is a document and the
    // pointer below is not null.
    j["type"] = "document";
    j["format"] = name_of(kind.as_document()->format);
  }
  return j;
}

ordered_json write_preset(const QuickConvertPreset& p) {
  ordered_json j = ordered_json::object();
  j["id"] = p.id;
  j["label"] = p.label;
  j["kind"] = write_kind(p.kind);
  j["sourceExtensions"] = p.source_extensions;
  return j;
}

ordered_json write_settings(const ConversionSettings& s) {
  ordered_json j = ordered_json::object();
  j["defaultImage"] = write_kind(s.default_image);
  j["defaultDocument"] = write_kind(s.default_document);
  // Starting from an array makes an empty preset list come out as [] and not as null.
  ordered_json presets = ordered_json::array();
  for (const auto& p : s.quick_presets) presets.push_back(write_preset(p));
  j["quickPresets"] = std::move(presets);
  return j;
}

template <class J>
common::Result<ConversionKind, std::string> read_kind(const J& v) {
  constexpr const char* kExpected = "internally tagged enum ConversionKind";
  if (!v.is_object()) return common::err(jr::invalid_type(jr::describe(v), kExpected));
  // The tag is read before the other members because it decides which of them exist and which
  // format names apply: "webp" is a format for an image, "html" for a document.
  auto tag_it = v.find("type");
  if (tag_it == v.end()) return common::err(jr::missing_field("type"));
  const size_t tag = TRY(jr::enumeration<size_t>(*tag_it, kKindTags));
  // The tag is already checked by the time the object is read, so its entry in the member lists
  // below has nothing left to do.
  auto skip = [](const auto&) -> jr::Failure { return std::nullopt; };
  if (tag == 0) {
    ImageTarget image;
    // Null and an absent member both leave the size unset. A number goes through a local first, so
    // the optional is set only after a successful read: 1920 gives a limit of 1920, and a failed
    // read gives none.
    auto read_max = [&image](const auto& m) -> jr::Failure {
      if (m.is_null()) {
        image.max_dimension.reset();
        return std::nullopt;
      }
      uint32_t n = 0;
      if (jr::Failure f = jr::unsigned_into(n)(m)) return f;
      image.max_dimension = n;
      return std::nullopt;
    };
    jr::Failure f = jr::object<J>(v, kExpected,
                                  {{"type", false, skip},
                                   {"format", true, jr::enum_into(image.format, kImageFormatNames)},
                                   {"quality", true, jr::unsigned_into(image.quality)},
                                   {"maxDimension", false, read_max}});
    if (f) return common::err(*f);
    return ConversionKind{image};
  }
  DocumentTarget document;
  jr::Failure f = jr::object<J>(
      v, kExpected,
      {{"type", false, skip}, {"format", true, jr::enum_into(document.format, kDocumentFormatNames)}});
  if (f) return common::err(*f);
  return ConversionKind{document};
}

template <class J>
common::Result<QuickConvertPreset, std::string> read_preset(const J& v) {
  QuickConvertPreset p;
  // The preset's default kind is an image target of quality 0; it never reaches a caller, since
  // "kind" is required and replaces it.
  auto read_kind_into = [&p](const auto& m) -> jr::Failure {
    auto k = read_kind(m);
    if (!k) return std::move(k).error();
    p.kind = *k;
    return std::nullopt;
  };
  // Without "sourceExtensions" the list stays empty, which means that the preset is not limited to
  // certain extensions.
  jr::Failure f = jr::object<J>(v, "struct QuickConvertPreset",
                                {{"id", true, jr::text(p.id)},
                                 {"label", true, jr::text(p.label)},
                                 {"kind", true, read_kind_into},
                                 {"sourceExtensions", false, jr::list_into(p.source_extensions, jr::text_element())}});
  if (f) return common::err(*f);
  return p;
}

template <class J>
common::Result<ConversionSettings, std::string> read_settings(const J& v) {
  ConversionSettings s;
  // Makes a member reader bound to one target, so both defaults share the code. It keeps a
  // reference to that target, which must outlive the read; here both belong to the local record.
  auto kind_into = [](ConversionKind& out) {
    return [&out](const auto& m) -> jr::Failure {
      auto k = read_kind(m);
      if (!k) return std::move(k).error();
      out = *k;
      return std::nullopt;
    };
  };
  // A function template cannot be passed by name where the type is deduced, hence the wrapper.
  auto preset = [](const auto& m) { return read_preset(m); };
  // All three members are required, so the defaults of the record, such as WebP at quality 85, do
  // not fill in for a missing one.
  jr::Failure f = jr::object<J>(v, "struct ConversionSettings",
                                {{"defaultImage", true, kind_into(s.default_image)},
                                 {"defaultDocument", true, kind_into(s.default_document)},
                                 {"quickPresets", true, jr::list_into(s.quick_presets, preset)}});
  if (f) return common::err(*f);
  return s;
}

}  // namespace

// The value is used as an index unchecked, so it must be a declared enumerator.
const char* name_of(ImageFormat format) { return kImageFormatNames[static_cast<size_t>(format)]; }
const char* name_of(DocumentFormat format) { return kDocumentFormatNames[static_cast<size_t>(format)]; }

ConversionKind ConversionKind::image(ImageFormat format, uint8_t quality, std::optional<uint32_t> max_dimension) {
  return ConversionKind{ImageTarget{format, quality, max_dimension}};
}

ConversionKind ConversionKind::document(DocumentFormat format) { return ConversionKind{DocumentTarget{format}}; }

nlohmann::ordered_json ConversionKind::serialize() const { return write_kind(*this); }
common::Result<ConversionKind, std::string> ConversionKind::deserialize(const nlohmann::json& value) {
  return read_kind(value);
}
common::Result<ConversionKind, std::string> ConversionKind::deserialize(const nlohmann::ordered_json& value) {
  return read_kind(value);
}

nlohmann::ordered_json QuickConvertPreset::serialize() const { return write_preset(*this); }
common::Result<QuickConvertPreset, std::string> QuickConvertPreset::deserialize(const nlohmann::json& value) {
  return read_preset(value);
}
common::Result<QuickConvertPreset, std::string> QuickConvertPreset::deserialize(
    const nlohmann::ordered_json& value) {
  return read_preset(value);
}

nlohmann::ordered_json ConversionSettings::serialize() const { return write_settings(*this); }
common::Result<ConversionSettings, std::string> ConversionSettings::deserialize(const nlohmann::json& value) {
  return read_settings(value);
}
common::Result<ConversionSettings, std::string> ConversionSettings::deserialize(
    const nlohmann::ordered_json& value) {
  return read_settings(value);
}

}  // namespace augment
