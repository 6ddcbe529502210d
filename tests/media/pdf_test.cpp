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
  write_file(dir() / "damaged.pdf", pdf.build().substr(0, 40));

  auto doc = Document::open(dir() / "two lines.pdf");
  ASSERT_TRUE(doc) << doc.error().message;
  ASSERT_EQ(doc->page_count(), 1);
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
  for (const Case& c : {Case{"relative.pdf", OpenError::Kind::BadPath},
                        Case{dir() / "absent.pdf", OpenError::Kind::Unreadable},
                        Case{dir() / "damaged.pdf", OpenError::Kind::Unreadable}}) {
    auto failed = Document::open(c.path);
    ASSERT_FALSE(failed) << c.path;
    EXPECT_EQ(failed.error().kind, c.kind) << c.path;
    EXPECT_FALSE(failed.error().message.empty()) << c.path;
  }
}

}  // namespace
