#pragma once
// PDF documents through poppler-glib. poppler keeps process-wide state that
// it sets up and changes without a lock of its own, so every poppler call
// of the process is made here, under one lock: each method below takes it
// for its own calls and lets go before it returns.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"

typedef struct _PopplerDocument PopplerDocument;
typedef struct _PopplerPage PopplerPage;
typedef struct _cairo cairo_t;

namespace media::pdf {

struct OpenError {
  enum class Kind { BadPath, Unreadable };
  Kind kind = Kind::Unreadable;
  std::string message;  // the reader's text
};

class Page {
 public:
  Page(Page&& other) noexcept : page_(std::exchange(other.page_, nullptr)) {}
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
  explicit Page(PopplerPage* page) : page_(page) {}
  PopplerPage* page_;
};

class Document {
 public:
  // `path` must be absolute: BadPath when it cannot be made a file URI,
  // Unreadable when it is no PDF that poppler can open.
  static common::Result<Document, OpenError> open(const std::filesystem::path& path);

  Document(Document&& other) noexcept : doc_(std::exchange(other.doc_, nullptr)) {}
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
  explicit Document(PopplerDocument* doc) : doc_(doc) {}
  PopplerDocument* doc_;
};

}  // namespace media::pdf
