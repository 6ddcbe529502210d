/*
 * Builds small office archives and PDFs in a temporary tree and checks what document_preview makes
 * of them. The extension of the file name picks the route. An archive gives its stored thumbnail
 * as a data URL if it has a usable one; a Word file otherwise falls back to its text, and a PDF
 * gives its text. Where neither is found, or the file is over the size bound, there is no preview.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "modules/stash/preview_fixtures.h"
#include "support/temp_tree.h"
#include "common/base64.h"
#include "modules/stash/preview/excerpt.h"
#include "modules/stash/preview/pdf_text.h"
#include "modules/stash/preview/preview.h"

namespace stash::preview {
namespace {

using namespace stash::testing;

class DocumentPreview : public test_support::TempTree {
 protected:
  std::string zip(const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
    auto path = dir() / name;
    make_zip(path, entries);
    return path.string();
  }
  std::string pdf(const std::string& name, const std::vector<std::string>& pages) {
    auto path = dir() / name;
    make_pdf(path, pages);
    return path.string();
  }
};

// Only the first bytes look like a picture. Stored thumbnails are passed on undecoded, so the
// expected URL is the Base64 of exactly these bytes.
const std::string kJpegBytes = "\xFF\xD8\xFF\xE0 not really decoded";
const std::string kPngBytes = "\x89PNG\r\n\x1A\n also not decoded";

TEST_F(DocumentPreview, StoredThumbnailByExactEntryName) {
  std::string body = word_document_xml({"text"});
  // The extension is matched without regard to case, as b.XLSX shows. The limit for an unpacked
  // thumbnail is 2 MiB inclusive: k.docx has exactly that and is used, j.docx has one byte more
  // and its PNG is taken instead. Without a thumbnail only Word files fall back to text, so f.pptx
  // and g.ods give nothing.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::optional<std::string> preview;
  } cases[] = {
      {"a.docx", {{"word/document.xml", body}, {"docProps/thumbnail.jpeg", kJpegBytes}},
       "data:image/jpeg;base64," + common::base64_encode(kJpegBytes)},
      {"b.XLSX", {{"docProps/thumbnail.png", kPngBytes}, {"docProps/thumbnail.jpg", kJpegBytes}},
       "data:image/jpeg;base64," + common::base64_encode(kJpegBytes)},  // table order wins
      {"c.pptx", {{"docProps/thumbnail.jpeg", ""}, {"docProps/thumbnail.png", kPngBytes}},
       "data:image/png;base64," + common::base64_encode(kPngBytes)},  // empty entry passed over
      {"d.odt", {{"Thumbnails/thumbnail.png", kPngBytes}},
       "data:image/png;base64," + common::base64_encode(kPngBytes)},
      {"e.docx", {{"word/document.xml", body}, {"docprops/Thumbnail.jpeg", kJpegBytes}},
       "text"},  // names are matched with case; falls back to the text
      {"i.docx", {{"docProps/thumbnail.jpeg", std::string(size_t{17} << 20, '\0')},
                  {"docProps/thumbnail.png", kPngBytes}},
       "data:image/png;base64," + common::base64_encode(kPngBytes)},  // inflated bomb passed over
      {"j.docx", {{"docProps/thumbnail.jpeg", kJpegBytes + std::string((size_t{2} << 20) - kJpegBytes.size() + 1, '\0')},
                  {"docProps/thumbnail.png", kPngBytes}},
       "data:image/png;base64," + common::base64_encode(kPngBytes)},  // 15 KB packed, 2 MiB + 1 unpacked
      {"k.docx", {{"docProps/thumbnail.jpeg", kJpegBytes + std::string((size_t{2} << 20) - kJpegBytes.size(), '\0')}},
       "data:image/jpeg;base64," + common::base64_encode(kJpegBytes + std::string((size_t{2} << 20) - kJpegBytes.size(), '\0'))},
      {"f.pptx", {{"ppt/slides/slide1.xml", "<a:t>x</a:t>"}}, std::nullopt},
      {"g.ods", {{"content.xml", "<text:p>x</text:p>"}}, std::nullopt},
      {"h.zip", {{"docProps/thumbnail.jpeg", kJpegBytes}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(document_preview(zip(c.name, c.entries)), c.preview) << c.name;
  }
}

TEST_F(DocumentPreview, WordTextIsCleanedTrimmedAndCut) {
  // The two pieces of text come out with a space between them.
  EXPECT_EQ(document_preview(zip("a.docx", {{"word/document.xml", word_document_xml({"Hel", "lo"})}})),
            "Hel lo");
  // Text that is empty after trimming counts as no preview, not as an empty one.
  EXPECT_EQ(document_preview(zip("b.docx", {{"word/document.xml", word_document_xml({"  ", "\t"})}})),
            std::nullopt);
  std::string long_run(3000, 'w');
  auto cut = document_preview(zip("c.docx", {{"word/document.xml", word_document_xml({long_run})}}));
  EXPECT_EQ(cut, std::string(1500, 'w'));
  // Not a ZIP at all: no thumbnail, no text.
  auto broken = dir() / "broken.docx";
  write_file(broken, "PK but not really");
  EXPECT_EQ(document_preview(broken.string()), std::nullopt);
}

TEST_F(DocumentPreview, PdfText) {
  auto text = extract_pdf_text_preview(pdf("one.pdf", {"Hello from cairo", "Second page"}));
  ASSERT_TRUE(text);
  // Searched for rather than compared whole, so the test does not fix what separates the pages.
  EXPECT_NE(text->find("Hello from cairo"), std::string::npos);
  EXPECT_NE(text->find("Second page"), std::string::npos);
  EXPECT_EQ(document_preview(pdf("two.pdf", {"Hello from cairo"})), "Hello from cairo");
  EXPECT_EQ(extract_pdf_text_preview((dir() / "absent.pdf").string()), std::nullopt);
  EXPECT_EQ(extract_pdf_text_preview("/tmp/not-utf8-\xFF.pdf"), std::nullopt);
}

TEST_F(DocumentPreview, PdfStopsOnceTheExcerptIsSettled) {
  // 40 pages of 80 characters make 3200, while an excerpt holds 1500. About 19 pages (1520) are
  // enough, so the callback should end the reading well before the last page.
  std::vector<std::string> pages(40, std::string(80, 'x'));
  std::string path = pdf("many.pdf", pages);
  size_t asked = 0;
  auto partial = extract_pdf_text_preview(path, [&](std::string_view t) {
    ++asked;
    return document_excerpt_settled(t);
  });
  ASSERT_TRUE(partial);
  EXPECT_LT(asked, pages.size());
  // Stopping early may save work but must not change the excerpt a full read would give.
  EXPECT_EQ(document_excerpt(*partial), document_excerpt(*extract_pdf_text_preview(path)));
}

TEST_F(DocumentPreview, DocumentBound) {
  std::string path = pdf("big.pdf", {"Bound test"});
  // Padding after the end of the file keeps it readable.
  std::filesystem::resize_file(path, kDocumentBoundBytes);
  EXPECT_EQ(document_preview(path), "Bound test");
  // The bound is inclusive: a file of exactly that size is still read, and one more byte rules it
  // out.
  std::filesystem::resize_file(path, kDocumentBoundBytes + 1);
  EXPECT_EQ(document_preview(path), std::nullopt);
}

TEST_F(DocumentPreview, NeedsAKnownExtension) {
  std::string body = word_document_xml({"x"});
  // A leading dot alone, a bare trailing dot and an inner suffix do not count as a known
  // extension. Each file holds a readable Word body, so only its name can be the cause.
  for (const char* name : {"README", ".docx", "notes.", "a.txt.bak"}) {
    EXPECT_EQ(document_preview(zip(name, {{"word/document.xml", body}})), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace stash::preview
