/*
 * Checks the words shown for an item and how they are measured, shortened and drawn, then the icon
 * kind chosen from its name. Most expectations are tables of worked cases run through one
 * function. Measuring and drawing go through a Font, which keeps the glyphs it has made; most
 * tests share the fixture's font, while the cache test loads its own so that its count starts at
 * zero.
 */
#include "modules/native_dock/render/text.h"

#include <gtest/gtest.h>

#include "modules/native_dock/render/kinds.h"
#include "modules/native_dock/dock_fixtures.h"

namespace {

namespace r = native_dock::render;

// Whole KB round halves to even: 1536 bytes are 1.5 and 2560 are 2.5, both shown as 2 KB. The unit
// is picked before rounding, so 1048575 stays at 1024 KB. A size of 0 is left out. A name without
// a dot counts as its own extension; README with six letters is kept, while keynote with seven is
// dropped. An extension that is empty, as in "name.", still leaves the separator in place.
TEST(Text, MetadataLine) {
  struct Case {
    const char* name;
    uint64_t size;
    stash::StashItemKind kind;
    const char* want;
  } cases[] = {
      {"photo.jpeg", 2048, stash::StashItemKind::File, "JPEG \u00B7 2 KB"},
      {"archive.tar.gz", 1536, stash::StashItemKind::File, "GZ \u00B7 2 KB"},
      {"a.bin", 2560, stash::StashItemKind::File, "BIN \u00B7 2 KB"},
      {"a.bin", 1048575, stash::StashItemKind::File, "BIN \u00B7 1024 KB"},
      {"a.bin", 1572864, stash::StashItemKind::File, "BIN \u00B7 1.5 MB"},
      {"a.bin", 512, stash::StashItemKind::File, "BIN \u00B7 512 B"},
      {"a.iso", 3221225472ull, stash::StashItemKind::File, "ISO \u00B7 3.0 GB"},
      {"README", 0, stash::StashItemKind::File, "README"},
      {"slides.keynote", 0, stash::StashItemKind::File, ""},
      {"slides.keynote", 2048, stash::StashItemKind::File, "2 KB"},
      {"report.numbers", 10, stash::StashItemKind::File, "Sheet \u00B7 10 B"},
      {"notes.markdown", 0, stash::StashItemKind::File, ""},
      {"name.", 100, stash::StashItemKind::File, " \u00B7 100 B"},
      {"r\u00E9sum\u00E9.pdf", 0, stash::StashItemKind::File, "PDF"},
      {"x.stra\u00DFe", 0, stash::StashItemKind::File, ""},
      {"x.\u00DF", 0, stash::StashItemKind::File, "SS"},
      {"Holiday Photos", 0, stash::StashItemKind::Folder, "Folder"},
  };
  for (const auto& c : cases) {
    auto it = dock_test::item(c.name, c.size, c.kind);
    EXPECT_EQ(r::format_metadata(it), c.want) << c.name;
  }
}

TEST(Text, MiddleTruncation) {
  const auto& font = dock_test::test_font();
  // Measures at 13, the size used in the truncation calls below; another size would make the
  // limits meaningless.
  auto fits = [&font](const std::string& s) { return r::measure_text(font, s, 13); };
  // One character in front and two behind are the least that is kept, even when they are too wide.
  // So "abcde" can lose only its c, and "abcd" comes back whole because the ellipsis would save no
  // character.
  EXPECT_EQ(r::truncate_middle_to_fit(font, "abcde", 13, 1), "a\u2026de");
  EXPECT_EQ(r::truncate_middle_to_fit(font, "abcd", 13, 1), "abcd");
  EXPECT_EQ(r::truncate_middle_to_fit(font, "short", 13, 500), "short");
  // Each step takes one more character around the middle, the tail longer
  // (wide letters in the middle, so the whole text is wider than any step).
  const char* steps[] = {"abcd\u2026ghij", "abc\u2026ghij", "abc\u2026hij", "ab\u2026hij", "ab\u2026ij", "a\u2026ij"};
  for (const char* want : steps) {
    // The limit is exactly the width of the wanted text, so a text as wide as the limit has to
    // count as fitting.
    float limit = fits(want);
    EXPECT_EQ(r::truncate_middle_to_fit(font, "abcdWWghij", 13, limit), want);
  }
  EXPECT_EQ(r::truncate_middle_to_fit(font, "abcdWWghij", 13, 0), "a\u2026ij");
}

TEST(Text, DrawingBlendsCoverageAndClipsToThePixmap) {
  const auto& font = dock_test::test_font();
  auto pm = r::Pixmap::create(40, 30);
  ASSERT_TRUE(pm);
  {
    r::Canvas c(*pm);
    r::draw_text_alpha(c, font, "W", 0xFFFFFF, 2, 2, 20, 0.004f);
  }
  pm->flush();
  // The count covers whole rows with their padding, so a stray byte written beyond the visible
  // width is caught too.
  size_t n = static_cast<size_t>(pm->stride()) * pm->height();
  EXPECT_TRUE(std::all_of(pm->data(), pm->data() + n, [](uint8_t b) { return b == 0; })) << "alpha 0.004 draws nothing";
  {
    r::Canvas c(*pm);
    // Top byte 0 still draws; alpha 2 is 1; partly outside on every side.
    r::draw_text_alpha(c, font, "WWW", 0x00FFFFFF, -6, 18, 20, 2.0f);
  }
  pm->flush();
  int full = 0;
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 0; x < 40; ++x) {
      auto px = r::premultiplied_at(*pm, x, y);
      // White in premultiplied form has each colour equal to its alpha, at soft glyph edges as
      // well. Empty pixels pass this too, which is why the count of full ones is checked
      // afterwards.
      EXPECT_TRUE(px.r == px.a && px.g == px.a && px.b == px.a) << x << "," << y;
      full += px.a == 255;
    }
  }
  EXPECT_GT(full, 10);
}

TEST(Text, GlyphCacheKeepsAtMost1024) {
  auto font = r::Font::load(dock_test::kTestFontFile);
  ASSERT_TRUE(font);
  // Asks for 1025 different characters at one size, one more than the cache may hold.
  for (char32_t c = 0x41; c < 0x41 + 1025; ++c) font->glyph(c, 9);
  EXPECT_EQ(font->cached_glyphs(), 1024u);
  EXPECT_EQ(r::Font::load("/nonexistent.ttf"), nullptr);
  EXPECT_EQ(r::measure_text(*font, "", 13), 0.0f);
  EXPECT_GT(r::measure_text(*font, "\xff\xfe", 13), 0.0f);  // invalid bytes measure as U+FFFD
}

// The name decides before the stash kind, so a PDF stashed as an image is still Pdf; only a folder
// wins over its name, as with clips.mp4. Case is ignored and the last extension counts. A bare "c"
// or "h" is read as an extension, while Makefile matches nothing and becomes Generic.
TEST(Kinds, ClassificationByName) {
  using K = r::IconKind;
  struct Case {
    const char* name;
    stash::StashItemKind kind;
    K want;
  } cases[] = {
      {"IMG_001.JPG", stash::StashItemKind::File, K::Image}, {"notes.MD", stash::StashItemKind::File, K::Text},
      {"a.tar.gz", stash::StashItemKind::File, K::Archive},  {"Makefile", stash::StashItemKind::File, K::Generic},
      {"c", stash::StashItemKind::File, K::Code},            {"h", stash::StashItemKind::File, K::Code},
      {"report.numbers", stash::StashItemKind::File, K::Sheet}, {"clips.mp4", stash::StashItemKind::Folder, K::Folder},
      {"name.", stash::StashItemKind::File, K::Generic},     {"deck.keynote", stash::StashItemKind::File, K::Generic},
      {"talk.KEY", stash::StashItemKind::File, K::Slides},   {"movie.webm", stash::StashItemKind::File, K::Video},
      {"song.opus", stash::StashItemKind::File, K::Audio},   {"doc.pages", stash::StashItemKind::File, K::Document},
      {"view.swift", stash::StashItemKind::File, K::Code},   {"r.pdf", stash::StashItemKind::Image, K::Pdf},
  };
  for (const auto& c : cases) EXPECT_EQ(r::classify_item(dock_test::item(c.name, 0, c.kind)), c.want) << c.name;
}

}  // namespace
