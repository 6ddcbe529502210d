#include "modules/augment/convert/document/pdf_text.h"

#include "media/pdf.h"

namespace augment::document {

common::Result<std::string, std::string> extract_pdf_text(const std::filesystem::path& path) {
  auto doc = media::pdf::Document::open(std::filesystem::absolute(path));
  if (!doc) return common::err(std::move(doc).error().message);
  std::string text;
  const int pages = doc->page_count();
  for (int i = 0; i < pages; ++i) {
    auto page = doc->page(i);
    if (!page) continue;
    if (auto page_text = page->text()) text += *page_text;
    if (!text.empty() && text.back() != '\n') text += '\n';
  }
  return text;
}

}  // namespace augment::document
