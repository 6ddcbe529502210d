/*
 * Chooses how a staged file is previewed and passes the path to the matching extractor. Images and
 * text files go straight to theirs by kind; other files are routed by extension, first to a stored
 * thumbnail and then to extracted text cut down to an excerpt.
 */
#include "modules/stash/preview/preview.h"

#include <sys/stat.h>

#include "modules/stash/preview/excerpt.h"
#include "modules/stash/preview/extension.h"
#include "modules/stash/preview/image_thumbnail.h"
#include "modules/stash/preview/office_thumbnail.h"
#include "modules/stash/preview/pdf_text.h"
#include "modules/stash/preview/text_file.h"
#include "modules/stash/preview/word_text.h"

namespace stash::preview {

std::optional<std::string> document_preview(const std::string& staged_path) {
  auto ext = file_extension(staged_path);
  if (!ext) return std::nullopt;
  // A size that cannot be read does not stop the attempt.
  struct stat st {};
  // A file of exactly kDocumentBoundBytes still passes; one byte more is refused.
  if (::stat(staged_path.c_str(), &st) == 0 &&
      static_cast<uint64_t>(st.st_size) > kDocumentBoundBytes) {
    return std::nullopt;
  }
  if (is_office_extension(*ext)) {
    // Without a stored thumbnail a docx goes on to its text, while the other office types end with
    // no preview.
    if (auto thumb = office_thumbnail(staged_path, *ext)) return thumb;
  }
  std::optional<std::string> text;
  if (*ext == "docx") {
    text = extract_docx_text_preview(staged_path);
  } else if (*ext == "pdf") {
    // The predicate ends extraction once further pages cannot matter to the excerpt.
    text = extract_pdf_text_preview(staged_path, document_excerpt_settled);
  }
  if (!text) return std::nullopt;
  return document_excerpt(*text);
}

std::optional<std::string> make_preview(const std::string& staged_path, StashItemKind kind) {
  switch (kind) {
    case StashItemKind::Image:
      return image_thumbnail(staged_path);
    case StashItemKind::Text:
      return text_file_excerpt(staged_path);
    case StashItemKind::File:
      return document_preview(staged_path);
    case StashItemKind::Folder:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace stash::preview
