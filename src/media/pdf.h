#pragma once
// PDF documents through poppler-glib. One document instance is safe on one
// thread at a time, so each instance has a lock of its own that its pages
// share; the first opening, closing and drawing touch poppler's
// process-wide state (its settings, the font engine) and also take one lock
// for the process.
// Each method takes what it needs and lets go before it returns.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

typedef struct _PopplerDocument PopplerDocument;
typedef struct _PopplerPage PopplerPage;
typedef struct _cairo cairo_t;

namespace media::pdf {

inline constexpr const char* kPdfTextThreadName = "pebblecove-pdf-text";

struct OpenError {
  enum class Kind { BadPath, Unreadable };
  Kind kind = Kind::Unreadable;
  std::string message;  // the reader's text
};

class Page {
 public:
  Page(Page&& other) noexcept : page_(std::exchange(other.page_, nullptr)), lock_(std::move(other.lock_)) {}
  Page& operator=(Page&&) = delete;
  Page(const Page&) = delete;
  ~Page();

  // Width and height in points.
  std::pair<double, double> size() const;
  // The page's text; none when poppler gives none.
  std::optional<std::string> text() const;
  // Draws the page onto `cr` at its current transformation.
  void render(cairo_t* cr) const;

 private:
  friend class Document;
  Page(PopplerPage* page, std::shared_ptr<std::mutex> lock) : page_(page), lock_(std::move(lock)) {}
  PopplerPage* page_;
  std::shared_ptr<std::mutex> lock_;  // the document's
};

class Document {
 public:
  // `path` must be absolute: BadPath when it cannot be made a file URI,
  // Unreadable when it is no PDF that poppler can open.
  static common::Result<Document, OpenError> open(const std::filesystem::path& path);

  Document(Document&& other) noexcept : doc_(std::exchange(other.doc_, nullptr)), lock_(std::move(other.lock_)) {}
  Document& operator=(Document&&) = delete;
  Document(const Document&) = delete;
  ~Document();

  int page_count() const;
  // None when the page cannot be read. A page keeps its document alive.
  std::optional<Page> page(int index) const;

  // Hands the text of each page that can be read to `take`, in page order
  // (the empty text when poppler gives none), while it answers true. The
  // lock is not held while `take` runs.
  void each_page_text(const std::function<bool(std::string_view)>& take) const;

 private:
  explicit Document(PopplerDocument* doc) : doc_(doc), lock_(std::make_shared<std::mutex>()) {}
  PopplerDocument* doc_;
  std::shared_ptr<std::mutex> lock_;
};

// The text of every page, in page order (the empty text for a page that
// cannot be read or has none), read on up to `threads` threads, each from an
// instance of the document of its own and given at least
// `pages_per_thread` pages.
common::Result<std::vector<std::string>, OpenError> page_texts(const std::filesystem::path& path, unsigned threads,
                                                               unsigned pages_per_thread = 1);

}  // namespace media::pdf
