#pragma once
// The display kind of an item, by the extension of its name.

#include <cstdint>
#include <string_view>

#include "modules/stash/types.h"

namespace native_dock::render {

enum class IconKind : uint8_t {
  Image = 0,
  Video,
  Audio,
  Archive,
  Pdf,
  Document,
  Sheet,
  Slides,
  Text,
  Code,
  Generic,
  Folder,
};

// The text after the last "." of name (all of it without a ".").
std::string_view extension_of(std::string_view name);

// Folder items are Folder; otherwise the ASCII-lowered extension, up to 7
// bytes, picks the kind; anything else is Generic.
IconKind classify_item(const stash::StashItem& item);

// The kind label of the metadata line; empty for Generic.
const char* kind_label(IconKind kind);

}  // namespace native_dock::render
