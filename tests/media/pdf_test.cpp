/*
 * Builds small PDFs in a temporary directory and reads them back through the media::pdf functions.
 * The first test opens a document, takes a page and its text, and checks the kind of error for
 * paths that cannot be opened. The second compares page_texts on several threads with its result
 * on one.
 */
#include "media/pdf.h"

#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using media::pdf::Document;
using media::pdf::OpenError;

class PdfTest : public test_support::TempTree {};

TEST_F(PdfTest, OpensReadsAndSaysWhyItCannot) {
  test_support::PdfBuilder pdf;
  pdf.page({"First line", "Second line"}, "");
  write_file(dir() / "two lines.pdf", pdf.build());
  // The first 40 bytes keep the start of the file but lose the rest of its structure, so the file
  // can be read and still not be opened as a PDF.
  write_file(dir() / "damaged.pdf", pdf.build().substr(0, 40));

  auto doc = Document::open(dir() / "two lines.pdf");
  ASSERT_TRUE(doc) << doc.error().message;
  ASSERT_EQ(doc->page_count(), 1);
  // Page indexes start at 0, so in a document of one page, index 1 is already past the end and
  // gives an error.
  EXPECT_FALSE(doc->page(1));
  auto page = doc->page(0);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size(), (std::pair<double, double>{595, 842}));
  auto text = page->text();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "First line\nSecond line");

  struct Case {
    fs::path path;
    OpenError::Kind kind;
  };
  // A relative path is refused as BadPath, while a missing file and a damaged one share the kind
  // Unreadable.
  for (const Case& c : {Case{"relative.pdf", OpenError::Kind::BadPath},
                        Case{dir() / "absent.pdf", OpenError::Kind::Unreadable},
                        Case{dir() / "damaged.pdf", OpenError::Kind::Unreadable}}) {
    auto failed = Document::open(c.path);
    ASSERT_FALSE(failed) << c.path;
    EXPECT_EQ(failed.error().kind, c.kind) << c.path;
    EXPECT_FALSE(failed.error().message.empty()) << c.path;
  }
}

// A PDF of `count` pages, page i reading "Page i", every fifth one "more" too.
std::string pages_pdf(int count) {
  test_support::PdfBuilder pdf;
  std::string kids;
  for (int i = 0; i < count; ++i) {
    // Objects 1, 2 and 6 hold the catalog, the page tree and the font. Page i takes the even
    // number 10 + 2i and its content stream the odd one after it, so page 36 uses 82 and 83 and no
    // numbers collide.
    const int page = 10 + 2 * i;
    kids += fmt::format("{} 0 R ", page);
    pdf.add(page, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents {} 0 R "
                              "/Resources << /Font << /F1 6 0 R >> >> >>", page + 1));
    // The second Td moves down one line; on pages 0, 5, 10 and so on "(more) Tj" follows and draws
    // there, elsewhere nothing does.
    pdf.stream(page + 1, "", fmt::format("BT /F1 14 Tf 72 760 Td (Page {}) Tj 0 -24 Td{} ET", i,
                                         i % 5 == 0 ? " (more) Tj" : ""));
  }
  pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // Added after the loop because `kids` must already list the pages.
  pdf.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count));
  pdf.add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return pdf.build();
}

TEST_F(PdfTest, PageTextsOnManyThreadsAreThoseOfOneInPageOrder) {
  write_file(dir() / "many.pdf", pages_pdf(37));

  auto one = media::pdf::page_texts(dir() / "many.pdf", 1);
  ASSERT_TRUE(one) << one.error().message;
  ASSERT_EQ(one->size(), 37u);
  EXPECT_EQ((*one)[0], "Page 0\nmore");
  EXPECT_EQ((*one)[36], "Page 36");
  // 64 threads are more than the 37 pages, so some can find no page to read; the texts must still
  // come back in page order.
  for (unsigned threads : {2u, 8u, 64u}) {
    auto many = media::pdf::page_texts(dir() / "many.pdf", threads);
    ASSERT_TRUE(many) << threads;
    EXPECT_EQ(*many, *one) << threads;
  }
  EXPECT_FALSE(media::pdf::page_texts(dir() / "absent.pdf", 4));
}

}  // namespace
