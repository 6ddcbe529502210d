#include "media/pdf.h"

#include <mutex>

#include <poppler.h>

namespace media::pdf {
namespace {

std::mutex g_poppler_mutex;

}  // namespace

Page::~Page() {
  if (!page_) return;
  std::lock_guard lock(g_poppler_mutex);
  g_object_unref(page_);
}

std::pair<double, double> Page::size() const {
  double width = 0, height = 0;
  std::lock_guard lock(g_poppler_mutex);
  poppler_page_get_size(page_, &width, &height);
  return {width, height};
}

std::optional<std::string> Page::text() const {
  gchar* text = nullptr;
  {
    std::lock_guard lock(g_poppler_mutex);
    text = poppler_page_get_text(page_);
  }
  if (!text) return std::nullopt;
  std::string out(text);
  g_free(text);
  return out;
}

void Page::render(cairo_t* cr) const {
  std::lock_guard lock(g_poppler_mutex);
  poppler_page_render(page_, cr);
}

common::Result<Document, OpenError> Document::open(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    OpenError e{OpenError::Kind::BadPath, error ? error->message : "invalid path"};
    g_clear_error(&error);
    return common::err(std::move(e));
  }
  PopplerDocument* doc = nullptr;
  {
    std::lock_guard lock(g_poppler_mutex);
    doc = poppler_document_new_from_file(uri, nullptr, &error);
  }
  g_free(uri);
  if (!doc) {
    OpenError e{OpenError::Kind::Unreadable, error ? error->message : "cannot open document"};
    g_clear_error(&error);
    return common::err(std::move(e));
  }
  return Document(doc);
}

Document::~Document() {
  if (!doc_) return;
  std::lock_guard lock(g_poppler_mutex);
  g_object_unref(doc_);
}

int Document::page_count() const {
  std::lock_guard lock(g_poppler_mutex);
  return poppler_document_get_n_pages(doc_);
}

std::optional<Page> Document::page(int index) const {
  PopplerPage* page = nullptr;
  {
    std::lock_guard lock(g_poppler_mutex);
    page = poppler_document_get_page(doc_, index);
  }
  if (!page) return std::nullopt;
  return Page(page);
}

void Document::each_page_text(const std::function<bool(std::string_view)>& take) const {
  const int pages = page_count();
  for (int i = 0; i < pages; ++i) {
    auto p = page(i);
    if (!p) continue;
    if (!take(p->text().value_or(""))) return;
  }
}

}  // namespace media::pdf
