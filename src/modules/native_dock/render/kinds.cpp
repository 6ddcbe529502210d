/*
 * Sorts stash items into display kinds by name alone, without opening a file. A folder is settled
 * by its item kind; for the rest, the text after the last dot is lowered and looked up in a fixed
 * table, and a miss gives Generic. The label lookup then turns a kind into display text.
 */
#include "modules/native_dock/render/kinds.h"

#include <array>
#include <string>

namespace native_dock::render {

namespace {

struct KindList {
  IconKind kind;
  std::initializer_list<std::string_view> extensions;
};

// Entries must be lower case and at most 7 bytes long, or classify_item can't match them. The
// first list holding an extension wins.
const std::array<KindList, 10> kKinds{{
    {IconKind::Image,
     {"png", "jpg", "gif", "bmp", "svg", "ico", "tif", "raw", "cr2", "nef", "jpeg", "webp", "heic", "heif", "avif",
      "tiff"}},
    {IconKind::Video, {"mp4", "mov", "avi", "mkv", "flv", "wmv", "m4v", "mpg", "3gp", "ogv", "webm", "mpeg"}},
    {IconKind::Audio, {"mp3", "wav", "ogg", "m4a", "aac", "wma", "flac", "opus", "aiff"}},
    {IconKind::Archive, {"zip", "rar", "tar", "bz2", "zst", "7z", "gz", "xz"}},
    {IconKind::Pdf, {"pdf"}},
    {IconKind::Document, {"doc", "odt", "rtf", "docx", "pages"}},
    {IconKind::Sheet, {"xls", "csv", "ods", "xlsx", "numbers"}},
    {IconKind::Slides, {"ppt", "odp", "key", "pptx"}},
    {IconKind::Text, {"txt", "log", "cfg", "ini", "md"}},
    {IconKind::Code, {"c",   "h",    "rs",   "ts",   "js",   "py",  "cc",   "cs",   "go",  "rb",  "sh",
                      "kt",  "tsx",  "jsx",  "cpp",  "hpp",  "php", "css",  "xml",  "yml", "bat", "ps1",
                      "sql", "java", "html", "scss", "json", "yaml", "toml", "swift"}},
}};

}  // namespace

// The result points into name's storage and must not outlive it. "a.tar.gz" gives "gz", "a." gives
// an empty view, and a dotless "zip" gives "zip", which then classifies as an archive.
std::string_view extension_of(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

IconKind classify_item(const stash::StashItem& item) {
  if (item.kind == stash::StashItemKind::Folder) return IconKind::Folder;
  std::string ext(extension_of(item.name));
  // The longest table entry, "numbers", has 7 bytes, so a longer extension can't match; a longer
  // entry needs this bound raised.
  if (ext.empty() || ext.size() > 7) return IconKind::Generic;
  for (char& c : ext) {
    // Lowers ASCII letters only, independent of the locale; bytes of other characters pass
    // unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& list : kKinds) {
    for (std::string_view e : list.extensions) {
      if (e == ext) return list.kind;
    }
  }
  return IconKind::Generic;
}

const char* kind_label(IconKind kind) {
  switch (kind) {
    case IconKind::Image: return "Image";
    case IconKind::Video: return "Video";
    case IconKind::Audio: return "Audio";
    case IconKind::Archive: return "Archive";
    case IconKind::Pdf: return "PDF";
    case IconKind::Document: return "Document";
    case IconKind::Sheet: return "Sheet";
    case IconKind::Slides: return "Slides";
    case IconKind::Text: return "Text";
    case IconKind::Code: return "Code";
    case IconKind::Generic: return "";
    case IconKind::Folder: return "Folder";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace native_dock::render
