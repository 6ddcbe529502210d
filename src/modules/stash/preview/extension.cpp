/*
 * Derives a lower-cased extension from the text of a path alone, without touching the file system;
 * the routes that choose a decoder or document reader compare against this form.
 */
#include "modules/stash/preview/extension.h"

#include "common/utf8.h"

namespace stash::preview {

std::optional<std::string> file_extension(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return std::nullopt;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  if (!common::is_valid_utf8(ext)) return std::nullopt;
  for (char& c : ext) {
    // Bytes of multi-byte characters lie outside A-Z and pass unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace stash::preview
