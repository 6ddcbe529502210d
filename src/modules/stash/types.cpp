/*
 * Converts stash items to and from JSON, and works out an item's kind and MIME type from its path.
 * Reading goes through one template, read_item, and building JSON values through another,
 * item_value, so the two nlohmann types in use get the same fields. append_event_text writes that
 * object out by hand for speed of output, so a change to the fields has to be made there, in
 * item_value and in read_item together. The kind's text form comes from one table, used in both
 * directions. The functions keep no state between calls.
 */
#include "modules/stash/types.h"

#include <gio/gio.h>

#include <array>
#include <charconv>
#include <chrono>
#include <utility>

#include "common/json_read.h"
#include "common/json_text.h"

namespace stash {
namespace {

// Indexed by the enum's number, so the order must stay File, Image, Text, Folder: "folder" stands
// at 3 because Folder is 3.
constexpr std::array<const char*, 4> kKindNames = {"file", "image", "text", "folder"};

namespace jr = common::json_read;

template <class J>
common::Result<StashItem, std::string> read_item(const J& value) {
  // The readers below write straight into this item. A field that none of them writes keeps its
  // initialiser: 0, false or no value.
  StashItem item;
  jr::Failure f = jr::object<J>(value, "struct StashItem",
                                {{"id", true, jr::text(item.id)},
                                 {"kind", true, jr::enum_into(item.kind, kKindNames)},
                                 {"name", true, jr::text(item.name)},
                                 {"sizeBytes", true, jr::unsigned_into(item.size_bytes)},
                                 {"path", false, jr::nullable_text(item.path)},
                                 {"stagedPath", false, jr::nullable_text(item.staged_path)},
                                 {"preview", false, jr::nullable_text(item.preview)},
                                 {"mimeType", false, jr::nullable_text(item.mime_type)},
                                 {"selected", true, jr::boolean(item.selected)},
                                 {"stagedAt", false, jr::unsigned_into(item.staged_at)},
                                 {"missing", false, jr::boolean(item.missing)}});
  // On a failure the partly filled item is dropped and the caller gets just the error text.
  if (f) return common::err(*f);
  return item;
}

// Everything after the last "." of the whole text, ASCII lowered.
std::optional<std::string> extension_of(std::string_view path) {
  // Without a dot the whole text is the result: "README" gives "readme". Folders are not cut off
  // either, so "/a.b/notes" gives "b/notes", which matches no table entry. A text that is empty or
  // ends in a dot gives none.
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  if (ext.empty()) return std::nullopt;
  std::string out(ext);
  // Lowered by hand, so the result does not depend on the locale and the bytes of non-ASCII
  // characters stay as they are.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

template <size_t N>
bool one_of(const std::string& ext, const std::array<const char*, N>& list) {
  for (const char* e : list)
    if (ext == e) return true;
  return false;
}

}  // namespace

// The index is not checked: `kind` must be one of the four enum values. The returned text is a
// literal and need not be freed or copied.
const char* kind_name(StashItemKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

// The match is exact, so "Image" or an empty name gives none.
std::optional<StashItemKind> kind_from_name(std::string_view name) {
  for (size_t i = 0; i < kKindNames.size(); ++i)
    if (name == kKindNames[i]) return static_cast<StashItemKind>(i);
  return std::nullopt;
}

namespace {

// The type parameter decides the order of the keys: ordered_json keeps the order of the
// assignments below, while json sorts them by name.
template <class Json>
Json item_value(const StashItem& item) {
  // An absent value becomes null instead of leaving its key out, so the object has the same keys
  // for every item.
  auto opt = [](const std::optional<std::string>& v) -> Json { return v ? Json(*v) : Json(nullptr); };
  Json j = Json::object();
  j["id"] = item.id;
  j["kind"] = kind_name(item.kind);
  j["name"] = item.name;
  j["sizeBytes"] = item.size_bytes;
  j["path"] = opt(item.path);
  j["stagedPath"] = opt(item.staged_path);
  j["preview"] = opt(item.preview);
  j["mimeType"] = opt(item.mime_type);
  j["selected"] = item.selected;
  j["stagedAt"] = item.staged_at;
  j["missing"] = item.missing;
  return j;
}

}  // namespace

nlohmann::ordered_json StashItem::serialize() const { return item_value<nlohmann::ordered_json>(*this); }

nlohmann::json StashItem::stored_value() const { return item_value<nlohmann::json>(*this); }

// Keys and order as item_value's.
void StashItem::append_event_text(std::string& out) const {
  // Text taken from file names may hold bytes that are not valid UTF-8. nlohmann's strict handler
  // throws on these; the replacing one lets the event go out.
  const auto string = [&](std::string_view v) {
    common::append_json_string(out, v, true, nlohmann::detail::error_handler_t::replace);
  };
  const auto optional = [&](const std::optional<std::string>& v) {
    if (v) {
      string(*v);
    } else {
      out += "null";
    }
  };
  const auto number = [&](uint64_t v) {
    // The largest uint64_t has 20 digits, so the conversion cannot run out of room and its error
    // code needs no check. to_chars writes no terminating zero, hence the length taken from the
    // end pointer.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
  };
  // Each later key literal starts with its own comma and the last one also closes the object. A
  // new field therefore goes before "missing", or has to take over the closing brace.
  out += "{\"id\":";
  string(id);
  out += ",\"kind\":";
  string(kind_name(kind));
  out += ",\"name\":";
  string(name);
  out += ",\"sizeBytes\":";
  number(size_bytes);
  out += ",\"path\":";
  optional(path);
  out += ",\"stagedPath\":";
  optional(staged_path);
  out += ",\"preview\":";
  optional(preview);
  out += ",\"mimeType\":";
  optional(mime_type);
  out += selected ? ",\"selected\":true" : ",\"selected\":false";
  out += ",\"stagedAt\":";
  number(staged_at);
  out += missing ? ",\"missing\":true}" : ",\"missing\":false}";
}

common::Result<StashItem, std::string> StashItem::deserialize(const nlohmann::json& value) {
  return read_item(value);
}

common::Result<StashItem, std::string> StashItem::deserialize(const nlohmann::ordered_json& value) {
  return read_item(value);
}

namespace types {

std::optional<std::string> infer_mime_type(std::string_view path) {
  static constexpr std::array<std::pair<const char*, const char*>, 14> kTable = {{
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"md", "text/markdown"},
      {"html", "text/html"},
      {"css", "text/css"},
      {"js", "application/javascript"},
      {"json", "application/json"},
      {"zip", "application/zip"},
  }};
  // The table is asked before the desktop, so these types do not vary with the MIME database
  // installed: "Photo.JPG" becomes "jpg" and gives image/jpeg.
  auto ext = extension_of(path);
  if (!ext) return std::nullopt;
  for (const auto& [e, mime] : kTable)
    if (*ext == e) return std::string(mime);
  // Other extensions: the desktop's content-type guess from the name alone;
  // none where it has no match.
  const size_t slash = path.find_last_of('/');
  // Now just the last path component counts, so a dot in a folder's name is no extension:
  // "/a.b/README" leaves "README" and gives none.
  std::string name(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return std::nullopt;
  // A name alone leaves text kinds "uncertain" (the contents could tell
  // otherwise); the name's match is still the type.
  gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
  // Both strings are allocated by GLib and belong to this function. The result is copied before
  // they are freed, and g_free accepts null.
  gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  std::optional<std::string> out;
  // GLib answers application/octet-stream for names it does not know, so that answer counts as no
  // match.
  if (mime && std::string_view(mime) != "application/octet-stream") out = std::string(mime);
  g_free(mime);
  g_free(type);
  return out;
}

StashItemKind infer_item_kind_with_dir(std::string_view path, bool is_dir) {
  // These lists are separate from the MIME table above: "ico" is an image here but has its MIME
  // type guessed by the desktop. A new extension may need an entry in both places.
  static constexpr std::array<const char*, 8> kImage = {"png", "jpg", "jpeg", "gif",
                                                        "bmp", "ico", "svg",  "webp"};
  static constexpr std::array<const char*, 20> kText = {
      "txt", "md", "json", "toml", "yaml", "yml", "xml", "csv", "log", "rs",
      "ts",  "tsx", "js",  "jsx",  "html", "css", "py",  "sh",  "bat", "cfg"};
  // Tested before the name, so a folder called "photos.png" is still a Folder.
  if (is_dir) return StashItemKind::Folder;
  auto ext = extension_of(path);
  if (!ext) return StashItemKind::File;
  if (one_of(*ext, kImage)) return StashItemKind::Image;
  if (one_of(*ext, kText)) return StashItemKind::Text;
  return StashItemKind::File;
}

uint64_t current_unix_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives a negative count, which the cast would turn into a huge number.
  return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

}  // namespace types
}  // namespace stash
