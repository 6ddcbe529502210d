/*
 * Picks the source of a preview. A name ending in .pdf is first drawn from its own first page, and
 * if that gives nothing, or for any other name, the request goes to the system thumbnailer with
 * the same path and size.
 */
#include "modules/shell_preview/generate.h"

#include <string_view>

#include "common/utf8.h"
#include "common/log.h"
#include "modules/shell_preview/pdf_render.h"
#include "modules/shell_preview/system_thumbnail.h"

namespace shell_preview {


bool has_pdf_extension(const std::string& path) {
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is taken as the
  // name.
  const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  // A dot in front marks a hidden file, not an extension: ".pdf" is refused while "a.PDF" passes.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  if (!common::is_valid_utf8(ext) || ext.size() != 3) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 'p' && lower(ext[1]) == 'd' && lower(ext[2]) == 'f';
}

std::optional<NativePreview> generate(const std::string& path, uint32_t target_px) {
  common::log::debug("shell_preview", "shell_preview::generate path={} target_px={}", path, target_px);
  if (has_pdf_extension(path)) {
    if (auto page = pdf::render_pdf_first_page(path, target_px)) {
      common::log::info("shell_preview", "shell_preview: PDF page OK path={} → {}x{}", path, page->width, page->height);
      return page;
    }
    common::log::warn("shell_preview", "shell_preview: PDF page returned None path={} -- falling back to the system thumbnailer",
               path);
  }
  return system::generate(path, target_px);
}

}  // namespace shell_preview
