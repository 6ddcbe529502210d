#pragma once
// Which items a conversion or a quick preset applies to, and target labels.

#include <string>
#include <string_view>

#include "modules/preferences/conversion_types.h"
#include "modules/stash/types.h"

namespace augment::convert {

enum class ItemConvertClass { Image, Document, Unsupported };

// The text after the last "." of `name` (all of it without a dot), with
// ASCII A-Z lowered.
std::string name_extension(std::string_view name);

// By the item's name only.
ItemConvertClass classify_item(const stash::StashItem& item);

bool preset_applies(const stash::StashItem& item, const QuickConvertPreset& preset);

// "WebP 85%", "JPEG 40%", "PNG", "GIF", "Plain text", "Markdown", "HTML".
std::string short_label(const ConversionKind& kind);

// File extension written for a target format.
const char* output_extension(ImageFormat format);
const char* output_extension(DocumentFormat format);

}  // namespace augment::convert
