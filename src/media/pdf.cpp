/*
 * Opens PDF documents and takes page counts, sizes, text and drawings from them through poppler. A
 * Document and the pages it hands out share one mutex, held for each poppler call on that
 * instance. Where g_poppler_mutex is needed as well, the instance's lock is taken first; new code
 * has to keep that order or two threads can deadlock. page_texts reads faster by giving each
 * thread an instance, and so a lock, of its own.
 */
#include "media/pdf.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <poppler.h>

#include "common/thread.h"

namespace media::pdf {
namespace {

// poppler's process-wide state: its settings, made on the first open, and
// the font engine the cairo drawing shares.
std::mutex g_poppler_mutex;
// Set once a document has been opened: poppler's settings exist, and later
// opens only read them (under poppler's own lock).
std::atomic<bool> g_settings_made{false};

}  // namespace

Page::~Page() {
  // A moved-from page has null in both page_ and lock_, so this test must come before the lock is
  // dereferenced.
  if (!page_) return;
  std::lock_guard lock(*lock_);
  g_object_unref(page_);
}

std::pair<double, double> Page::size() const {
  double width = 0, height = 0;
  std::lock_guard lock(*lock_);
  poppler_page_get_size(page_, &width, &height);
  return {width, height};
}

std::optional<std::string> Page::text() const {
  gchar* text = nullptr;
  {
    std::lock_guard lock(*lock_);
    text = poppler_page_get_text(page_);
  }
  if (!text) return std::nullopt;
  std::string out(text);
  g_free(text);
  return out;
}

void Page::render(cairo_t* cr) const {
  std::lock_guard lock(*lock_);
  std::lock_guard process(g_poppler_mutex);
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
  if (g_settings_made.load(std::memory_order_acquire)) {
    doc = poppler_document_new_from_file(uri, nullptr, &error);
  } else {
    std::lock_guard lock(g_poppler_mutex);
    doc = poppler_document_new_from_file(uri, nullptr, &error);
    // Stored only after the call returns, so a thread that reads true finds the settings complete.
    // Threads that read false queue on the mutex.
    g_settings_made.store(true, std::memory_order_release);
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
  std::lock_guard lock(*lock_);
  std::lock_guard process(g_poppler_mutex);
  g_object_unref(doc_);
}

int Document::page_count() const {
  std::lock_guard lock(*lock_);
  return poppler_document_get_n_pages(doc_);
}

std::optional<Page> Document::page(int index) const {
  PopplerPage* page = nullptr;
  {
    std::lock_guard lock(*lock_);
    page = poppler_document_get_page(doc_, index);
  }
  if (!page) return std::nullopt;
  return Page(page, lock_);
}

void Document::each_page_text(const std::function<bool(std::string_view)>& take) const {
  const int pages = page_count();
  for (int i = 0; i < pages; ++i) {
    auto p = page(i);
    if (!p) continue;
    if (!take(p->text().value_or(""))) return;
  }
}

common::Result<std::vector<std::string>, OpenError> page_texts(const std::filesystem::path& path, unsigned threads,
                                                               unsigned pages_per_thread) {
  auto first = Document::open(path);
  if (!first) return common::err(std::move(first).error());
  const int pages = first->page_count();
  std::vector<std::string> texts(static_cast<size_t>(std::max(pages, 0)));
  std::atomic<int> next{0};
  auto work = [&](const Document& doc) {
    // next++ hands each index to one thread, and texts is not resized meanwhile, so the threads
    // write to different strings without a lock.
    for (int i = next++; i < pages; i = next++) {
      if (auto p = doc.page(i)) texts[static_cast<size_t>(i)] = p->text().value_or("");
    }
  };
  // A thread whose own instance cannot be opened leaves its pages to the others.
  std::vector<std::thread> helpers;
  // With 10 pages, 4 pages per thread and 8 threads, by_pages is 2, so count is 2: one helper and
  // the calling thread. Raising by_pages to 1 keeps clamp's upper bound from falling below its
  // lower one.
  const unsigned by_pages = static_cast<unsigned>(std::max(pages, 0)) / std::max(pages_per_thread, 1u);
  const unsigned count = std::clamp<unsigned>(threads, 1, std::max(by_pages, 1u));
  for (unsigned t = 1; t < count; ++t) {
    helpers.push_back(common::start_thread(kPdfTextThreadName, [&] {
      if (auto doc = Document::open(path)) work(*doc);
    }));
  }
  work(*first);
  // The helpers use path, next and texts by reference, so they must finish before the return.
  for (std::thread& t : helpers) t.join();
  return texts;
}

}  // namespace media::pdf
