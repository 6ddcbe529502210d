#include "modules/augment/convert/document/pdf_text.h"

#include <poppler.h>

namespace augment::document {

common::Result<std::string, std::string> extract_pdf_text(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, &error);
  if (uri == nullptr) {
    std::string message = error ? error->message : "invalid path";
    g_clear_error(&error);
    return common::err(std::move(message));
  }
  PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  if (doc == nullptr) {
    std::string message = error ? error->message : "cannot open document";
    g_clear_error(&error);
    return common::err(std::move(message));
  }
  std::string text;
  const int pages = poppler_document_get_n_pages(doc);
  for (int i = 0; i < pages; ++i) {
    PopplerPage* page = poppler_document_get_page(doc, i);
    if (page == nullptr) continue;
    if (gchar* page_text = poppler_page_get_text(page)) {
      text += page_text;
      g_free(page_text);
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    g_object_unref(page);
  }
  g_object_unref(doc);
  return text;
}

}  // namespace augment::document
