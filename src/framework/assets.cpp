/*
 * Looks up embedded files and their recorded hashes, unpacks the Brotli data and names MIME types.
 * find and hashes_for return pointers into the spans of the AssetSet, or null when nothing
 * matches, so a result lives only as long as that data. Both compare paths exactly, case included.
 */
#include "framework/assets.h"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace framework {

const EmbeddedFile* AssetSet::find(std::string_view path) const {
  // Binary search: files must be sorted by path, or entries that exist go unfound. lower_bound
  // gives the first path not less than the wanted one, hence the equality test after it.
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

const PageHashes* AssetSet::hashes_for(std::string_view page) const {
  for (const auto& h : page_hashes) {
    if (h.page == page) return &h;
  }
  return nullptr;
}

common::Result<std::string, std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.original_size, '\0');
  size_t size = out.size();
  auto status = BrotliDecoderDecompress(file.size, file.data, &size, reinterpret_cast<uint8_t*>(out.data()));
  // size went in as the buffer's capacity and came back as the bytes written, so output shorter
  // than original_size is refused too.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || size != file.original_size) {
    return common::err(fmt::format("embedded file {} is damaged", file.path));
  }
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot counts only after the last slash: "/v1.2/readme" has its dot at 3 and its last slash at
  // 5, so it gets the fallback type.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(path.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace framework
