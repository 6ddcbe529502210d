/*
 * Looks up the ready-made thumbnail inside an office package and wraps its bytes as a data URL.
 * The extension selects a list of entry names, which are tried in order until one yields bytes;
 * nothing is rendered from the document itself.
 */
#include "modules/stash/preview/office_thumbnail.h"

#include <array>
#include <span>

#include <fmt/format.h>

#include "common/base64.h"
#include "media/zip_reader.h"

namespace stash::preview {
namespace {

// Order is preference: the PNG is used when both entries hold bytes.
constexpr std::array<const char*, 2> kOdfEntries = {"Thumbnails/thumbnail.png",
                                                    "Thumbnails/thumbnail.jpg"};
constexpr std::array<const char*, 3> kOoxmlEntries = {
    "docProps/thumbnail.jpeg", "docProps/thumbnail.jpg", "docProps/thumbnail.png"};

// Far above any real thumbnail; a larger entry is passed over rather than
// inflated into memory and stored, Base64-encoded, in every save of the
// stash.
constexpr size_t kMaxThumbnailBytes = size_t{2} << 20;

std::span<const char* const> entries_for(std::string_view ext) {
  // The match is exact, so "DOCX" must be lowered beforehand, as file_extension does.
  if (ext == "odt" || ext == "odp" || ext == "ods") return kOdfEntries;
  if (ext == "docx" || ext == "pptx" || ext == "xlsx") return kOoxmlEntries;
  // The empty span doubles as the "not an office file" answer for both public functions.
  return {};
}

const char* mime_of_entry(std::string_view name) {
  return name.ends_with(".png") ? "image/png" : "image/jpeg";
}

}  // namespace

bool is_office_extension(std::string_view ext) { return !entries_for(ext).empty(); }

std::optional<std::string> office_thumbnail(const std::string& path, std::string_view ext) {
  auto entries = entries_for(ext);
  if (entries.empty()) return std::nullopt;
  auto archive = media::ZipReader::open(path);
  if (!archive) return std::nullopt;
  for (const char* name : entries) {
    auto bytes = archive->read_entry(name, kMaxThumbnailBytes);
    // An unreadable or empty entry doesn't end the search; the next name may still work.
    if (!bytes || bytes->empty()) continue;
    return fmt::format("data:{};base64,{}", mime_of_entry(name), common::base64_encode(*bytes));
  }
  return std::nullopt;
}

}  // namespace stash::preview
