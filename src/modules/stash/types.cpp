#include "modules/stash/types.h"

#include <array>
#include <chrono>
#include <utility>

#include <fmt/format.h>

namespace stash {
namespace {

constexpr std::array<const char*, 4> kKindNames = {"file", "image", "text", "folder"};

std::string json_type_name(const auto& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return fmt::format("boolean `{}`", v.template get<bool>());
  if (v.is_number_float()) return fmt::format("floating point `{}`", v.template get<double>());
  if (v.is_number_unsigned()) return fmt::format("integer `{}`", v.template get<uint64_t>());
  if (v.is_number_integer()) return fmt::format("integer `{}`", v.template get<int64_t>());
  if (v.is_string()) return fmt::format("string \"{}\"", v.template get_ref<const std::string&>());
  if (v.is_array()) return "a sequence";
  return "a map";
}

template <class J>
class Reader {
 public:
  explicit Reader(const J& obj) : obj_(obj) {}

  const J* find(const char* key) const {
    auto it = obj_.find(key);
    return it == obj_.end() ? nullptr : &*it;
  }

  std::string missing(const char* key) const { return fmt::format("missing field `{}`", key); }
  std::string invalid(const J& v, const char* expected) const {
    return fmt::format("invalid type: {}, expected {}", json_type_name(v), expected);
  }

  std::optional<std::string> text(const char* key, std::string& out) const {
    const J* v = find(key);
    if (!v) return missing(key);
    if (!v->is_string()) return invalid(*v, "a string");
    out = v->template get<std::string>();
    return std::nullopt;
  }

  std::optional<std::string> opt_text(const char* key, std::optional<std::string>& out) const {
    const J* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) return invalid(*v, "a string");
    out = v->template get<std::string>();
    return std::nullopt;
  }

  // Integers only: no fraction, no exponent, no sign.
  std::optional<std::string> u64(const char* key, uint64_t& out, bool required) const {
    const J* v = find(key);
    if (!v) return required ? std::optional(missing(key)) : std::nullopt;
    if (v->is_number_unsigned()) {
      out = v->template get<uint64_t>();
      return std::nullopt;
    }
    if (v->is_number_integer()) {
      return fmt::format("invalid value: integer `{}`, expected u64", v->template get<int64_t>());
    }
    return invalid(*v, "u64");
  }

  std::optional<std::string> boolean(const char* key, bool& out, bool required) const {
    const J* v = find(key);
    if (!v) return required ? std::optional(missing(key)) : std::nullopt;
    if (!v->is_boolean()) return invalid(*v, "a boolean");
    out = v->template get<bool>();
    return std::nullopt;
  }

 private:
  const J& obj_;
};

template <class J>
common::Result<StashItem, std::string> read_item(const J& value) {
  if (!value.is_object()) {
    return common::err(fmt::format("invalid type: {}, expected struct StashItem", json_type_name(value)));
  }
  Reader<J> r(value);
  StashItem item;
  std::string kind;
  std::optional<std::string> e;
  if ((e = r.text("id", item.id))) return common::err(*e);
  if ((e = r.text("kind", kind))) return common::err(*e);
  auto k = kind_from_name(kind);
  if (!k) {
    return common::err(fmt::format(
        "unknown variant `{}`, expected one of `file`, `image`, `text`, `folder`", kind));
  }
  item.kind = *k;
  if ((e = r.text("name", item.name))) return common::err(*e);
  if ((e = r.u64("sizeBytes", item.size_bytes, true))) return common::err(*e);
  if ((e = r.opt_text("path", item.path))) return common::err(*e);
  if ((e = r.opt_text("stagedPath", item.staged_path))) return common::err(*e);
  if ((e = r.opt_text("preview", item.preview))) return common::err(*e);
  if ((e = r.opt_text("mimeType", item.mime_type))) return common::err(*e);
  if ((e = r.boolean("selected", item.selected, true))) return common::err(*e);
  if ((e = r.u64("stagedAt", item.staged_at, false))) return common::err(*e);
  if ((e = r.boolean("missing", item.missing, false))) return common::err(*e);
  return item;
}

// Everything after the last "." of the whole text, ASCII lowered.
std::optional<std::string> extension_of(std::string_view path) {
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  if (ext.empty()) return std::nullopt;
  std::string out(ext);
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

const char* kind_name(StashItemKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

std::optional<StashItemKind> kind_from_name(std::string_view name) {
  for (size_t i = 0; i < kKindNames.size(); ++i)
    if (name == kKindNames[i]) return static_cast<StashItemKind>(i);
  return std::nullopt;
}

nlohmann::ordered_json StashItem::serialize() const {
  auto opt = [](const std::optional<std::string>& v) -> nlohmann::ordered_json {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = id;
  j["kind"] = kind_name(kind);
  j["name"] = name;
  j["sizeBytes"] = size_bytes;
  j["path"] = opt(path);
  j["stagedPath"] = opt(staged_path);
  j["preview"] = opt(preview);
  j["mimeType"] = opt(mime_type);
  j["selected"] = selected;
  j["stagedAt"] = staged_at;
  j["missing"] = missing;
  return j;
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
  auto ext = extension_of(path);
  if (!ext) return std::nullopt;
  for (const auto& [e, mime] : kTable)
    if (*ext == e) return std::string(mime);
  return std::nullopt;
}

StashItemKind infer_item_kind_with_dir(std::string_view path, bool is_dir) {
  static constexpr std::array<const char*, 8> kImage = {"png", "jpg", "jpeg", "gif",
                                                        "bmp", "ico", "svg",  "webp"};
  static constexpr std::array<const char*, 20> kText = {
      "txt", "md", "json", "toml", "yaml", "yml", "xml", "csv", "log", "rs",
      "ts",  "tsx", "js",  "jsx",  "html", "css", "py",  "sh",  "bat", "cfg"};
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
  return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

}  // namespace types
}  // namespace stash
