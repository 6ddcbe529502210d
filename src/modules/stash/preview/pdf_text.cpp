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
  const int pages = doc->page_count();
  for (int i = 0; i < pages; ++i) {
    auto page = doc->page(i);
    if (!page) continue;
    if (auto page_text = page->text()) text += *page_text;
    text += '\n';
    if (enough && enough(text)) break;
  }
  // The excerpt helpers expect valid UTF-8.
  if (!common::is_valid_utf8(text)) text = common::decode_utf8_lossy(text);
  return text;
}

}  // namespace stash::preview
