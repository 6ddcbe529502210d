#include "modules/stash/preview/word_text.h"

#include <string>

#include <gtest/gtest.h>

#include "modules/stash/preview_fixtures.h"
#include "support/temp_tree.h"

namespace stash::preview {
namespace {

using stash::testing::make_zip;
using stash::testing::word_document_xml;

std::string scan(std::string_view xml) {
  WordRunScanner scanner;
  scanner.feed(xml);
  return scanner.text();
}

TEST(WordRunScanner, CollectsRunsLikeTheDocumentReads) {
  struct Case {
    const char* xml;
    const char* text;
  } cases[] = {
      {"<w:t>Hel</w:t><w:t>lo</w:t>", "Hel lo "},
      {"<w:t xml:space=\"preserve\"> a </w:t>", " a  "},
      {"<w:tab/><w:tbl><w:tc><w:tr><w:t>x</w:t>", "x "},
      {"<w:t/><w:t>y</w:t>", "y "},
      {"<w:t<w:t>z</w:t>", "z "},          // the tag name runs into another tag
      {"<w:t>a<w:t>b</w:t>", "a b "},      // a run ends at any "<"
      {"<w:t>never closed", ""},           // no "<" after the run: dropped
      {"<w:t", ""},
      {"<w:t attr", ""},
      {"<<w:t>q</w:t>", "q "},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.xml), c.text) << c.xml;
}

TEST(WordRunScanner, PiecesOfAnySizeGiveTheSameText) {
  std::string xml = word_document_xml({"Hel", "lo", " w\u00F6rld", "&amp;lt;"}) + "<w:tab/><w:t>end</w:t>";
  WordRunScanner bytewise;
  for (char c : xml) bytewise.feed(std::string_view(&c, 1));
  EXPECT_EQ(bytewise.text(), scan(xml));
  EXPECT_EQ(bytewise.text(), "Hel lo  w\u00F6rld &amp;lt; end ");
}

TEST(WordRunScanner, StopsAtTheCollectionLimit) {
  std::string xml;
  for (int i = 0; i < 5000; ++i) xml += "<w:t>ab</w:t>";
  WordRunScanner runs;
  runs.feed(xml);
  EXPECT_TRUE(runs.done());
  EXPECT_EQ(runs.text().size(), 6000u);  // 2000 runs of "ab "

  WordRunScanner one_long_run;
  one_long_run.feed("<w:t>" + std::string(100000, 'x'));
  EXPECT_TRUE(one_long_run.done());
  EXPECT_EQ(one_long_run.text(), std::string(kWordTextChars, 'x') + " ");
}

TEST(DecodeXmlEntities, OnePassFiveNames) {
  EXPECT_EQ(decode_xml_entities("&amp;lt; &lt;&gt;&quot;&apos; &#65; &nbsp; &"), "&lt; <>\"' &#65; &nbsp; &");
}

class DocxText : public test_support::TempTree {
 protected:
  std::string docx(const std::string& document_xml) {
    auto path = dir() / "letter.docx";
    make_zip(path, {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document_xml}});
    return path.string();
  }
};

TEST_F(DocxText, JoinsRunsWithSpaces) {
  EXPECT_EQ(extract_docx_text_preview(docx(word_document_xml({"Hel", "lo"}))), "Hel lo ");
  EXPECT_EQ(extract_docx_text_preview(docx(word_document_xml({"&amp;lt;"}))), "&lt; ");
}

TEST_F(DocxText, NoneWithoutReadableText) {
  EXPECT_FALSE(extract_docx_text_preview(docx(word_document_xml({}))));
  EXPECT_FALSE(extract_docx_text_preview(docx(word_document_xml({"bad \xFF byte"}))));
  auto no_body = dir() / "no-body.docx";
  make_zip(no_body, {{"word/Document.xml", word_document_xml({"x"})}});  // name case counts
  EXPECT_FALSE(extract_docx_text_preview(no_body.string()));
  auto not_zip = dir() / "plain.docx";
  write_file(not_zip, "<w:t>x</w:t>");
  EXPECT_FALSE(extract_docx_text_preview(not_zip.string()));
}

TEST_F(DocxText, LargeBodyIsReadOnlyAsFarAsNeeded) {
  // 40 MB of runs, then an invalid byte that a whole read would refuse.
  std::string xml = "<w:body>";
  std::string run = "<w:r><w:t>word</w:t></w:r>";
  while (xml.size() < 40'000'000) xml += run;
  xml += "\xFF</w:body>";
  auto text = extract_docx_text_preview(docx(xml));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 6000u);  // 1200 runs of "word "
}

}  // namespace
}  // namespace stash::preview
