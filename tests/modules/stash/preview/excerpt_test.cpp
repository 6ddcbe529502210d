/*
 * Checks how raw text becomes a preview excerpt, by two routes with different rules. Document text
 * is stripped of control characters, trimmed and cut to kExcerptChars characters, and a settled
 * test tells a reader when further text can no longer matter. A text file keeps its content as it
 * is and is only cut, but its head must be valid UTF-8 or there is no excerpt.
 */
#include "modules/stash/preview/excerpt.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "modules/stash/preview_fixtures.h"
#include "support/temp_tree.h"
#include "modules/stash/preview/text_file.h"

namespace stash::preview {
namespace {


std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(CleanPreviewText, DropsControlsButTabAndLineBreaks) {
  // The string with the NUL needs its length given, or it would end at "a". The "c" is a separate
  // literal because "\x7Fc" would be read as one longer escape.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\tb\nc\rd", "a\tb\nc\rd"},
      {std::string("a\0b", 3) + "\x01\x1F\x7F" + "c", "abc"},
      {"x\u0080\u009Fy\u00A0z", "xy\u00A0z"},  // C1 controls go, NBSP stays
      {"\u00E9\u4E2D", "\u00E9\u4E2D"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_preview_text(c.in), c.out) << c.in;
}

TEST(TrimWhiteSpace, UsesTheUnicodeProperty) {
  EXPECT_EQ(trim_white_space(" \t\n\u00A0\u3000Hi there\u2029\r "), "Hi there");
  EXPECT_EQ(trim_white_space("\u200BHi"), "\u200BHi");  // zero-width space is no White_Space
  EXPECT_EQ(trim_white_space(" \u2003 "), "");
}

TEST(DocumentExcerpt, CutsToCharactersNotBytes) {
  auto excerpt = document_excerpt("  " + repeat("\u00E9", 2000) + "  ");
  ASSERT_TRUE(excerpt);
  EXPECT_EQ(*excerpt, repeat("\u00E9", kExcerptChars));
  // Once the control character is dropped only white space remains, so there is no excerpt.
  EXPECT_FALSE(document_excerpt(" \x01\n\t "));
}

TEST(DocumentExcerpt, SettledOnlyWhenMoreTextCannotChangeIt) {
  // The leading spaces are trimmed and do not count, so the text is one character short. Trailing
  // spaces may still be trimmed and settle nothing; a later "b" makes them inner text, and the
  // excerpt is full.
  std::string text = "  " + repeat("a", kExcerptChars - 1);
  EXPECT_FALSE(document_excerpt_settled(text));
  EXPECT_FALSE(document_excerpt_settled(text + "   "));
  EXPECT_TRUE(document_excerpt_settled(text + "b"));
  EXPECT_TRUE(document_excerpt_settled(text + "  b"));
}

class TextFileExcerpt : public test_support::TempTree {
 protected:
  // Every call overwrites the same note.txt, so a path from an earlier call shows the newer
  // content.
  std::string file(const std::string& bytes) {
    auto path = dir() / "note.txt";
    write_file(path, bytes);
    return path.string();
  }
};

TEST_F(TextFileExcerpt, KeepsContentUnchangedAndCuts) {
  EXPECT_EQ(text_file_excerpt(file("  indented\n\x01")), "  indented\n\x01");
  EXPECT_EQ(text_file_excerpt(file(repeat("\u00E9", 4000))), repeat("\u00E9", kExcerptChars));
  // Four-byte characters fill the judged head exactly.
  EXPECT_EQ(text_file_excerpt(file(repeat("\U0001F600", 2000))),
            repeat("\U0001F600", kExcerptChars));
}

TEST_F(TextFileExcerpt, NoneForEmptyMissingOrInvalid) {
  EXPECT_FALSE(text_file_excerpt(file("")));
  EXPECT_FALSE(text_file_excerpt((dir() / "absent.txt").string()));
  EXPECT_FALSE(text_file_excerpt(file("ok\xFFok")));
  EXPECT_FALSE(text_file_excerpt(file("cut \xE2\x82")));  // sequence open at the end
  // The bad byte lies beyond the 1500 characters an excerpt shows but within the part that is
  // judged, so it still rules the file out.
  EXPECT_FALSE(text_file_excerpt(file(repeat("a", 5990) + "\xFF" + repeat("a", 100))));
}

TEST_F(TextFileExcerpt, HugeFileReadsOnlyItsHead) {
  // A 6 GiB sparse file: text up front, then zeros, with an invalid byte far
  // past the head. Reading it whole would take the machine's memory.
  std::string path = file(repeat("line of text\n", 600));
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  constexpr off_t kSize = off_t{6} << 30;
  // Writing one byte at the last offset sets the file's size and leaves a hole that takes up no
  // disk space.
  ASSERT_EQ(::pwrite(fd, "\xFF", 1, kSize - 1), 1);
  ::close(fd);
  auto excerpt = text_file_excerpt(path);
  ASSERT_TRUE(excerpt);
  EXPECT_EQ(*excerpt, std::string(common::first_chars(repeat("line of text\n", 600), kExcerptChars)));
}

}  // namespace
}  // namespace stash::preview
