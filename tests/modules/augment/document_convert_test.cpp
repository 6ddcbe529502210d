/*
 * Tests document conversion from the pure text functions up to whole files written into the
 * staging folder. The text and PDF builder tests compare strings directly, so they pin exact line
 * feeds and escaping. The fixture tests write a source into the work folder, run convert() on it
 * and look at the returned item and the staged file. Source and target format together decide the
 * route: same-format conversions keep the bytes, others go through the text functions.
 */
#include "modules/augment/convert/document/convert.h"

#include <gtest/gtest.h>

#include "modules/augment/convert/document/markdown.h"
#include "modules/augment/convert/document/pdf_builders.h"
#include "modules/augment/convert/document/text.h"
#include "modules/augment/test_env.h"

namespace augment::document {
namespace {

namespace stdfs = std::filesystem;

class DocumentConvertTest : public testing::TempEnvTest {
 protected:
  static stash::StashItem item() {
    // The name differs from the sources on purpose: the tests expect the new name to come from the
    // source path, while id, selection and staging time are carried over from this item.
    stash::StashItem it;
    it.id = "5a6b7c8d-0000-4000-8000-000000000001";
    it.name = "ignored.bin";
    it.selected = true;
    it.staged_at = 99;
    return it;
  }
  stash::StashItem ok(const std::string& name, DocumentFormat format) {
    auto r = convert(item(), work(name), format, staging());
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The error text is evaluated only when the check fails.
    EXPECT_TRUE(r) << r.error().to_string();
    return r ? *r : stash::StashItem{};
  }
  std::string converted(const std::string& name, DocumentFormat format) { return read(*ok(name, format).staged_path); }
};

TEST(DocumentText, EscapingAndTemplates) {
  // Single quotes are left as they are, so the result suits text and double-quoted attributes. The
  // <pre> template below also leaves double quotes alone.
  EXPECT_EQ(html_escape("a & <b> \"c\" 'd'"), "a &amp; &lt;b&gt; &quot;c&quot; 'd'");
  EXPECT_EQ(plain_to_html(""), "<!DOCTYPE html>\n<html>\n<body>\n<pre>\n\n</pre>\n</body>\n</html>\n");
  EXPECT_EQ(plain_to_html("a<b & \"q\""), "<!DOCTYPE html>\n<html>\n<body>\n<pre>\na&lt;b &amp; \"q\"\n</pre>\n</body>\n</html>\n");
}

TEST(DocumentText, HtmlToPlain) {
  struct Case { const char* html; const char* plain; };
  // Entities are decoded one kind after another with &amp; first, so "&amp;lt;" becomes "&lt;" and
  // then "<". Anything from a "<" to the next ">" counts as a tag, which is why "x < y and y > z"
  // shrinks to "x  z". Six line feeds in a row are cut to three, entities outside the small known
  // set stay as written, and the text inside a script element is kept.
  const Case cases[] = {
      {"<p>a &amp;lt; b</p>", "a < b"},
      {"x < y and y > z", "x  z"},
      {"<b>Fish &amp; chips</b>&nbsp;&quot;hot&quot; &apos;n&apos; &copy; &#169;", "Fish & chips \"hot\" 'n' &copy; &#169;"},
      {"<p>one</p>\r\n\n\n\n\n\n<p>two</p>   \n", "one\n\n\ntwo"},
      {"<html><body></body></html>", ""},
      {"<script>var a = 1;</script>text", "var a = 1;text"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_to_plain(c.html), c.plain) << c.html;
}

TEST(DocumentText, MarkdownToPlainAndHtml) {
  const std::string md =
      "# Title\n\nSome **strong** and *em* and `code` with ~~gone~~ text.\n\n"
      "| a | b |\n|---|---|\n| c | d |\n\n"
      "A [link](http://example.com) and ![alt](x.png) and a note[^1].<br>\n\n"
      "[^1]: The note.\n\n- [x] done\n- item\n\n```\ncode line\n```\n";
  const std::string plain = markdown_to_plain(md);
  // Blocks end in one line feed; table cells and the next block run together.
  EXPECT_EQ(plain,
            "Title\nSome strong and em and code with gone text.\nabcdA link and alt and a note[^1].<br>\n"
            "[^1]: The note.\n[x] done\nitem\n\ncode line");

  // The Markdown result is a fragment: the two last checks make sure that no html element or
  // doctype is put around it.
  const std::string html = markdown_to_html(md);
  EXPECT_NE(html.find("<table>"), std::string::npos);
  EXPECT_NE(html.find("<del>gone</del>"), std::string::npos);
  EXPECT_NE(html.find("<br>"), std::string::npos);
  EXPECT_NE(html.find("footnote"), std::string::npos);
  EXPECT_NE(html.find("type=\"checkbox\""), std::string::npos);
  EXPECT_EQ(html.find("<html"), std::string::npos);
  EXPECT_EQ(html.find("<!DOCTYPE"), std::string::npos);
}

TEST_F(DocumentConvertTest, SourcesTargetsAndNames) {
  write(work("NOTES.MD"), "Some **bold** text\n");
  const stash::StashItem txt = ok("NOTES.MD", DocumentFormat::PlainText);
  EXPECT_EQ(txt.name, "NOTES.txt");
  EXPECT_EQ(read(*txt.staged_path), "Some bold text");
  EXPECT_EQ(txt.kind, stash::StashItemKind::Text);
  EXPECT_EQ(txt.mime_type, "text/plain");
  EXPECT_EQ(txt.preview, "Some bold text");
  EXPECT_EQ(txt.id, item().id);
  EXPECT_TRUE(txt.selected);
  EXPECT_EQ(txt.staged_at, 99u);
  // "Some bold text" is 4 + 1 + 4 + 1 + 4 = 14 bytes; the final line feed of the source is gone.
  EXPECT_EQ(txt.size_bytes, 14u);

  // Markdown to Markdown copies the text, final line feed included, and only the name changes to
  // the lower-case extension.
  const stash::StashItem same = ok("NOTES.MD", DocumentFormat::Markdown);
  EXPECT_EQ(same.name, "NOTES.md");
  EXPECT_EQ(same.mime_type, "text/markdown");
  EXPECT_EQ(read(*same.staged_path), "Some **bold** text\n");

  EXPECT_EQ(ok("NOTES.MD", DocumentFormat::Html).mime_type, "text/html");
  EXPECT_EQ(converted("NOTES.MD", DocumentFormat::Html), "<p>Some <strong>bold</strong> text</p>\n");

  // Only the last extension is replaced; earlier dots belong to the stem.
  write(work("report.final.md"), "x");
  EXPECT_EQ(ok("report.final.md", DocumentFormat::PlainText).name, "report.final.txt");

  // A csv file is handled as plain text: unchanged as Markdown, escaped inside the <pre> template
  // as HTML.
  write(work("data.csv"), "a,b\n<1>");
  EXPECT_EQ(converted("data.csv", DocumentFormat::Markdown), "a,b\n<1>");
  EXPECT_EQ(converted("data.csv", DocumentFormat::Html), plain_to_html("a,b\n<1>"));
  write(work("README"), "plain");
  EXPECT_EQ(converted("README", DocumentFormat::PlainText), "plain");

  write(work("page.htm"), "<p>a &amp; b</p>\n\n\n\n\n<p>c</p>");
  // HTML to Markdown yields the plain text, not Markdown markup; the five line feeds come down to
  // three.
  EXPECT_EQ(converted("page.htm", DocumentFormat::Markdown), "a & b\n\n\nc");
  EXPECT_EQ(converted("page.htm", DocumentFormat::Html), "<p>a &amp; b</p>\n\n\n\n\n<p>c</p>");

  write(work("empty.txt"), "");
  EXPECT_EQ(converted("empty.txt", DocumentFormat::Html), plain_to_html(""));

  // Preview: the first 1500 scalar values, not bytes.
  std::string long_text;
  for (int i = 0; i < 2000; ++i) long_text += "\xc3\xa9";
  write(work("long.txt"), long_text);
  // Each character takes two bytes in UTF-8, so 1500 of them make 3000 bytes. Cutting by bytes
  // would give 1500 instead.
  EXPECT_EQ(ok("long.txt", DocumentFormat::PlainText).preview->size(), 3000u);
}

TEST_F(DocumentConvertTest, FailuresCreateNothing) {
  // The bytes 0xff and 0xfe cannot occur in valid UTF-8.
  write(work("bad.txt"), "ok \xff\xfe bytes");
  write(work("fake.pdf"), "not a pdf at all");
  stdfs::create_directories(work("folder.md"));
  struct Case { const char* name; std::string error; };
  // A missing PDF fails as an extraction error, unlike a missing text source, which gives the
  // plain I/O error. The entries are prefixes, since the rest of the extraction message is not
  // fixed here.
  const Case cases[] = {
      {"bad.txt", "I/O error: stream did not contain valid UTF-8"},
      {"missing.md", "I/O error: No such file or directory (os error 2)"},
      {"folder.md", "I/O error: Is a directory (os error 21)"},
      {"fake.pdf", "image processing error: PDF extraction failed: "},
      {"missing.pdf", "image processing error: PDF extraction failed: "},
  };
  for (const Case& c : cases) {
    for (DocumentFormat f : {DocumentFormat::PlainText, DocumentFormat::Markdown, DocumentFormat::Html}) {
      auto r = convert(item(), work(c.name), f, staging());
      ASSERT_FALSE(r) << c.name;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(r.error().to_string().rfind(c.error, 0), 0u) << r.error().to_string();
    }
  }
  // Counted after 15 failed conversions, five sources in three formats: a failure must not leave a
  // folder behind.
  EXPECT_EQ(staged_folders(), 0u);
}

TEST(PdfBuilders, HeadingHeuristic) {
  struct Case { const char* text; bool heading; };
  // A few small letters are tolerated: "MOSTLY CAPS x" has 10 capitals among 11 letters and
  // passes, "MOSTLY caps" has 6 among 10 and does not. Accented capitals count as capitals, while
  // a closing colon or a text as short as "AB" rules a heading out.
  const Case cases[] = {
      {"INTRODUCTION", true},      {"INTRODUCTION:", false},  {"AB", false},
      {"Title Case Words", false}, {"ÉTÉ À PARIS", true},     {"A1 B2 C3", true},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEF", true},   // 60 bytes
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFG", false},  // 61 bytes
      {"MOSTLY CAPS x", true},     {"MOSTLY caps", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_likely_heading(c.text), c.heading) << c.text;
}

TEST(PdfBuilders, MarkdownAndHtmlDocuments) {
  // Runs of blank lines shrink to one and trailing spaces go, but the indentation of a line stays.
  EXPECT_EQ(pdf_text_to_markdown("doc", "\nINTRODUCTION\n\n\nbody line  \n  indented\n\n\n", {}),
            "# doc\n\n\n## INTRODUCTION\n\nbody line\n  indented");
  // The caption counts positions in the list, so img-003.png is Image 2. The title is not escaped
  // in Markdown.
  EXPECT_EQ(pdf_text_to_markdown("a&b", "text", {"images/img-001.jpg", "images/img-003.png"}),
            "# a&b\n\ntext\n\n## Images\n\n![Image 1](images/img-001.jpg)\n\n![Image 2](images/img-003.png)");
  EXPECT_EQ(pdf_text_to_markdown("t", "", {"i.png"}), "# t\n\n## Images\n\n![Image 1](i.png)");

  // HTML works on blocks instead of lines: lines up to a blank one, or one with just a space, are
  // joined with single spaces before the heading test. "FIRST PART" and "SECOND" therefore become
  // one heading.
  EXPECT_EQ(pdf_text_to_html("R&D \"x\"", "FIRST PART\nSECOND\n\none\ntwo  \n \nlast <tag>", {"images/a&b.png"}),
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>R&amp;D &quot;x&quot;</title>\n"
            "</head>\n<body>\n<h1>R&amp;D &quot;x&quot;</h1>\n<h2>FIRST PART SECOND</h2>\n<p>one two</p>\n"
            "<p>last &lt;tag&gt;</p>\n<h2>Images</h2>\n"
            "<figure><img src=\"images/a&amp;b.png\" alt=\"Image 1\"/></figure>\n</body>\n</html>\n");
}

}  // namespace
}  // namespace augment::document
