/*
 * Gathers a PDF's page text into one string, letting the caller stop the walk between pages.
 */
#include "modules/stash/preview/pdf_text.h"

#include "common/utf8.h"
#include "media/pdf.h"

namespace stash::preview {

std::optional<std::string> extract_pdf_text_preview(
    const std::string& path, const std::function<bool(std::string_view)>& enough) {
  if (!common::is_valid_utf8(path)) return std::nullopt;
  auto doc = media::pdf::Document::open(path);
  if (!doc) return std::nullopt;
  std::string text;
  doc->each_page_text([&](std::string_view page) {
    text += page;
    text += '\n';
    // False stops the walk. The predicate sees all text so far, not just this page; without one,
    // no page is skipped.
    return !(enough && enough(text));
  });
  // The excerpt helpers expect valid UTF-8.
  if (!common::is_valid_utf8(text)) text = common::decode_utf8_lossy(text);
  return text;
}

}  // namespace stash::preview
