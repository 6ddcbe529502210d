#include "modules/stash/preview/pdf_text.h"

#include <memory>
#include <mutex>

#include <poppler.h>

#include "common/utf8.h"

namespace stash::preview {
namespace {

// poppler sets up process-wide state on first use without a lock of its own.
std::mutex g_poppler_mutex;

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct UnrefDeleter {
  void operator()(void* p) const { g_object_unref(p); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace

std::optional<std::string> extract_pdf_text_preview(
    const std::string& path, const std::function<bool(std::string_view)>& enough) {
  if (!common::is_valid_utf8(path)) return std::nullopt;
  GError* error = nullptr;
  GText uri(g_filename_to_uri(path.c_str(), nullptr, &error));
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }

  std::lock_guard lock(g_poppler_mutex);
  std::unique_ptr<PopplerDocument, UnrefDeleter> doc(
      poppler_document_new_from_file(uri.get(), nullptr, &error));
  if (!doc) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::string text;
  int pages = poppler_document_get_n_pages(doc.get());
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<PopplerPage, UnrefDeleter> page(poppler_document_get_page(doc.get(), i));
    if (!page) continue;
    GText page_text(poppler_page_get_text(page.get()));
    if (page_text) text += page_text.get();
    text += '\n';
    if (enough && enough(text)) break;
  }
  // The excerpt helpers expect valid UTF-8.
  if (!common::is_valid_utf8(text)) text = common::decode_utf8_lossy(text);
  return text;
}

}  // namespace stash::preview
