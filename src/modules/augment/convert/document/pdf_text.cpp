#include "modules/augment/convert/document/pdf_text.h"

#include <algorithm>
#include <thread>

#include "common/thread.h"
#include "media/pdf.h"

namespace augment::document {

namespace {

// Pages a thread of its own is worth: each thread opens the document again.
constexpr unsigned kPagesPerThread = 8;

}  // namespace

common::Result<std::string, std::string> extract_pdf_text(const std::filesystem::path& path) {
  const unsigned cores = common::usable_cores();
  return extract_pdf_text(path, cores);
}

common::Result<std::string, std::string> extract_pdf_text(const std::filesystem::path& path, unsigned threads) {
  const std::filesystem::path absolute = std::filesystem::absolute(path);
  // Small documents are not worth a second instance.
  auto pages = media::pdf::page_texts(absolute, threads, kPagesPerThread);
  if (!pages) return common::err(std::move(pages).error().message);
  size_t size = 0;
  for (const std::string& page : *pages) size += page.size() + 1;
  std::string text;
  text.reserve(size);
  for (std::string& page : *pages) {
    text += page;
    std::string().swap(page);
    if (!text.empty() && text.back() != '\n') text += '\n';
  }
  return text;
}

}  // namespace augment::document
