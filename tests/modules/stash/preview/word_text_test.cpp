/*
 * Checks how text is collected from word-processing markup at three levels: the streaming scanner,
 * the entity decoder, and extraction from a ZIP package on disk. Scanner results are compared with
 * literal strings, or with a plain second version of the same steps that sees the whole text at
 * once. The package tests write an archive into a temporary tree and read it back by path, so they
 * also cover entry names and the UTF-8 check.
 */
#include "modules/stash/preview/word_text.h"

#include <string>

#include <gtest/gtest.h>

#include "modules/stash/preview/excerpt.h"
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
  // Each finished run is followed by one space, even where a word was split over two runs, hence
  // "Hel lo ". Elements whose names merely begin with w:t, such as w:tab and w:tbl, yield nothing.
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
  // The two spaces before "wörld" are the separator after "lo" and the run's own leading space.
  // "&amp;lt;" must come out as "&lt;", decoded once.
  std::string xml = word_document_xml({"Hel", "lo", " w\u00F6rld", "&amp;lt;"}) + "<w:tab/><w:t>end</w:t>";
  WordRunScanner bytewise;
  // Single bytes split every tag, every entity and the two-byte "ö", so the scanner has to carry
  // its state across calls.
  for (char c : xml) bytewise.feed(std::string_view(&c, 1));
  EXPECT_EQ(bytewise.text(), scan(xml));
  EXPECT_EQ(bytewise.text(), "Hel lo  w\u00F6rld &lt; end ");
}

TEST(WordRunScanner, StopsAtTheCollectionLimit) {
  std::string xml;
  for (int i = 0; i < 5000; ++i) xml += "<w:t>ab</w:t>";
  WordRunScanner runs;
  runs.feed(xml);
  EXPECT_TRUE(runs.done());
  // After 1999 runs the count is 5997, still within 5999; the 2000th brings it to 6000 and ends
  // the collection.
  EXPECT_EQ(runs.text().size(), 6000u);  // 2000 runs of "ab "

  // The last run is kept as far as an excerpt can show it; never closed,
  // it is not kept at all.
  WordRunScanner closed;
  closed.feed("<w:t>" + std::string(100000, 'x') + "</w:t>");
  EXPECT_TRUE(closed.done());
  EXPECT_EQ(closed.text(), std::string(kWordTextChars, 'x') + " ");
  WordRunScanner open;
  open.feed("<w:t>" + std::string(100000, 'x'));
  EXPECT_FALSE(open.done());
  EXPECT_EQ(open.text(), "");
}

// Takes a string piece because std::string(n, c) repeats one byte only, and U+0085 is two bytes in
// UTF-8.
std::string repeated(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// The document's steps on the whole text at once: runs up to the next "<",
// stop after the run that passes 5999 characters, then decode.
std::optional<std::string> whole_text_runs(std::string_view xml) {
  std::string result;
  size_t chars = 0;
  for (size_t pos = 0;;) {
    const size_t tag = xml.find("<w:t", pos);
    if (tag == std::string_view::npos || tag + 4 >= xml.size()) break;
    const char c = xml[tag + 4];
    // Only a space or ">" after the name makes this a text element; w:tab and w:tbl fall through
    // to the else branch.
    if (c == ' ' || c == '>') {
      const size_t gt = xml.find('>', tag + 4);
      if (gt == std::string_view::npos) break;
      const size_t lt = xml.find('<', gt + 1);
      if (lt == std::string_view::npos) break;
      const std::string_view run = xml.substr(gt + 1, lt - gt - 1);
      result.append(run).push_back(' ');
      // Counts characters, not bytes, by skipping UTF-8 continuation bytes: "ö" is C3 B6 and
      // counts once. The separator is added by ++chars below.
      for (char b : run) chars += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
      if (++chars > 5999) break;
      // Resumes at the "<" itself, not after it, since it may open the next run, as in
      // "<w:t>a<w:t>b</w:t>".
      pos = lt;
    } else {
      // Any character other than "/" is looked at again, because it may be the "<" of a real tag:
      // in "<w:t<w:t>z</w:t>" the second tag is found this way.
      pos = tag + (c == '/' ? 5 : 4);
    }
  }
  if (result.empty()) return std::nullopt;
  return decode_xml_entities(result);
}

TEST(WordRunScanner, ExcerptsAreThoseOfTheWholeText) {
  // 1995 runs of "ab " make 5985 characters, so one more run is still taken, and a long one passes
  // the limit.
  const std::string many = [] {
    std::string x;
    for (int i = 0; i < 1995; ++i) x += "<w:t>ab</w:t>";
    return x;
  }();
  struct Case {
    const char* what;
    std::string xml;
  } cases[] = {
      {"short runs", word_document_xml({"Hel", "lo", "&amp;lt;", " w\u00F6rld "})},
      {"unclosed run", "<w:t>kept</w:t><w:t>never closed"},
      {"only an unclosed run", "<w:t>" + std::string(20000, 'x')},
      {"long last run", "<w:t>" + std::string(20000, 'y') + "</w:t>"},
      {"spaces before the text", "<w:t>" + std::string(9000, ' ') + "hello" + std::string(9000, ' ') + "</w:t>"},
      {"controls before the text", "<w:t>" + std::string(9000, '\x01') + "after</w:t>"},
      {"a gap the excerpt ends in", "<w:t>x" + std::string(1499, ' ') + "y" + std::string(9000, 'z') + "</w:t>"},
      {"a gap past the excerpt", "<w:t>x" + std::string(9000, ' ') + "</w:t>"},
      {"reference split by a control", "<w:t>" + std::string(7000, ' ') + "&am\x01p;&amp;" + "</w:t>"},
      {"white runs, then a long one", many + "<w:t>" + std::string(9000, '\t') + "\u00F6\u00F6</w:t>"},
      {"text first, then C1 controls", many + "<w:t>" + repeated("\u0085", 9000) + "\u00F6</w:t>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& xml = c.xml;
    const std::string streamed = scan(xml);
    const std::optional<std::string> whole = whole_text_runs(xml);
    EXPECT_EQ(document_excerpt(streamed), whole ? document_excerpt(*whole) : std::nullopt);
    // Longer texts may be cut by the scanner, so only their excerpts have to agree; short ones
    // must match byte for byte.
    if (whole && whole->size() < kWordTextChars) {
      EXPECT_EQ(streamed, *whole);
    }
    EXPECT_LT(streamed.size(), kWordTextChars + 4 * kExcerptChars);
  }
}

TEST(DecodeXmlEntities, OnePassFiveNames) {
  // One pass turns "&amp;lt;" into "&lt;" and does not read the result again. Numeric references,
  // other names and a lone "&" stay as they are.
  EXPECT_EQ(decode_xml_entities("&amp;lt; &lt;&gt;&quot;&apos; &#65; &nbsp; &"), "&lt; <>\"' &#65; &nbsp; &");
}

class DocxText : public test_support::TempTree {
 protected:
  // Every call in a test writes the same letter.docx, so a path returned earlier then leads to the
  // newer content.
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

TEST_F(DocxText, TheWholeEntryMustBeUtf8) {
  // The collection stops early, but a bad byte after it still means no text.
  std::string xml = "<w:body>";
  while (xml.size() < 2'000'000) xml += "<w:r><w:t>word</w:t></w:r>";
  EXPECT_EQ(extract_docx_text_preview(docx(xml + "</w:body>"))->size(), 6000u);  // 1200 runs of "word "
  EXPECT_FALSE(extract_docx_text_preview(docx(xml + "\xFF</w:body>")));
}

}  // namespace
}  // namespace stash::preview
