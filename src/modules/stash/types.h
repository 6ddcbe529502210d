#pragma once
// The stash item record, its kind, its JSON form and the type helpers that
// give new items their kind, MIME type and staging time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace stash {

enum class StashItemKind : uint8_t { File = 0, Image = 1, Text = 2, Folder = 3 };

const char* kind_name(StashItemKind kind);
std::optional<StashItemKind> kind_from_name(std::string_view name);

struct StashItem {
  std::string id;
  StashItemKind kind = StashItemKind::File;
  std::string name;
  uint64_t size_bytes = 0;
  std::optional<std::string> path;
  std::optional<std::string> staged_path;
  std::optional<std::string> preview;
  std::optional<std::string> mime_type;
  bool selected = false;
  uint64_t staged_at = 0;
  bool missing = false;

  StashItem clone() const { return *this; }

  // All eleven keys in field order; absent values as null.
  nlohmann::ordered_json serialize() const;
  // The same keys, sorted, as the stash file holds them.
  nlohmann::json stored_value() const;
  // Appends the one-line text of serialize() as events carry it (ASCII
  // only, invalid UTF-8 replaced), written straight from the fields.
  void append_event_text(std::string& out) const;

  // Lenient on unknown keys, strict on types; the error says what failed.
  static common::Result<StashItem, std::string> deserialize(const nlohmann::json& value);
  static common::Result<StashItem, std::string> deserialize(const nlohmann::ordered_json& value);

  friend bool operator==(const StashItem&, const StashItem&) = default;
};

namespace types {

// By the extension after the last "." of the whole text (ASCII lowered):
// the common kinds from a fixed table, any other from the desktop's
// content-type guess by file name (none without an extension or a match).
std::optional<std::string> infer_mime_type(std::string_view path);
StashItemKind infer_item_kind_with_dir(std::string_view path, bool is_dir);

// Whole seconds since the Unix epoch; 0 when the clock reads before it.
uint64_t current_unix_seconds();

}  // namespace types
}  // namespace stash
