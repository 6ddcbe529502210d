#include "modules/augment/convert/document/pdf_text.h"

#include "media/pdf.h"

namespace augment::document {

common::Result<std::string, std::string> extract_pdf_text(const std::filesystem::path& path) {
  auto doc = media::pdf::Document::open(std::filesystem::absolute(path));
  if (!doc) return common::err(std::move(doc).error().message);
  std::string text;
  doc->each_page_text([&](std::string_view page) {
    text += page;
    if (!text.empty() && text.back() != '\n') text += '\n';
    return true;
  });
  return text;
}

}  // namespace augment::document
