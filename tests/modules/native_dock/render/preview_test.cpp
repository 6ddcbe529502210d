/*
 * Draws whole dock frames with the first item's tooltip in preview mode and compares them with
 * golden pictures, with each other and at single pixels. PreviewScene owns what a frame needs;
 * build asks for missing previews, the fake spawner holds that work until a test runs it, and a
 * later build draws the result. This lets the tests look at the frame before, during and after a
 * decode. The last two tests check the line breaking and the rounded mask directly, without a
 * scene.
 */
#include "modules/native_dock/render/preview.h"

#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "modules/native_dock/dock_fixtures.h"
#include "modules/native_dock/render/frame.h"
#include "modules/native_dock/theme/palette.h"
#include "modules/native_dock/thumbnails/previews.h"
#include "platform/fake/dock_ports.h"
#include "support/scoped_env.h"

namespace {

using namespace std::chrono_literals;
namespace r = native_dock::render;
using native_dock::Instant;
using stash::StashItem;

// A settled dock of three items with the tooltip of the first in preview
// mode, its cache's workers run when the test says.
struct PreviewScene {
  test_support::TempDir dir{"pebblecove-preview-frames"};
  // Declared before thumbs, whose initializer hands this spawner to the cache: members are
  // initialized in the order of their declaration.
  std::shared_ptr<platform::fake::FakeSpawner> spawner = std::make_shared<platform::fake::FakeSpawner>();
  std::shared_ptr<native_dock::thumbnails::ThumbnailCache> thumbs =
      std::make_shared<native_dock::thumbnails::ThumbnailCache>(
          native_dock::thumbnails::PreviewPorts{nullptr, spawner, nullptr, nullptr});
  r::StaticPixmapCache cache;
  native_dock::animation::AnimationState anim;
  std::vector<StashItem> items;
  // Points at cache, thumbs and anim of this same scene, so a copied scene would still draw from
  // the original's members.
  r::FrameInput in;

  explicit PreviewScene(StashItem first) {
    items = {std::move(first), dock_test::item("b.txt"), dock_test::item("c.zip")};
    anim.set_shown();
    anim.tooltip_item = 0;
    anim.tooltip_alpha = 1;
    // Height and target are equal and the alpha is already 1, so no tooltip animation is under
    // way; with the fixed time below, repeated builds can be compared pixel by pixel.
    anim.top_area_height = anim.top_area_target = 168;
    in.cache = &cache;
    in.thumbnails = thumbs.get();
    in.anim = &anim;
    in.font = &dock_test::test_font();
    in.palette = native_dock::theme::resolve(preferences::ThemeMode::Dark, true, native_dock::theme::kDefaultAccent,
                                             std::nullopt, 0.94f, 0.18f);
    in.now = Instant{} + 100s;
    in.hovered_tile = 0;
    in.quicklook_held = true;
  }
  // The destructor body runs before the members are destroyed, so the spawner is emptied while the
  // thumbnail cache still exists.
  ~PreviewScene() { spawner->discard(); }

  r::FrameOutput build() {
    // The snapshot is taken anew for each frame, so a test can replace an entry of items between
    // two builds and see it drawn.
    in.items = dock_test::snapshot(items);
    return r::build_frame(in);
  }
  // A frame, the waiting workers run, then the frame they asked for.
  r::FrameOutput build_after_workers() {
    // This frame is thrown away; it is built only because drawing is what puts the preview
    // requests into the spawner's queue.
    build();
    while (spawner->run_next()) {
    }
    return build();
  }
  std::string file(const std::string& name, const std::string& bytes) {
    auto p = (dir.path() / name).string();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is handed out.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};
// A one-page PDF: a blue band over a white page, with a title.
std::string pdf_page() {
  std::string out;
  // The callback has to convert to a plain C function pointer and so can't capture anything; the
  // string travels through the closure argument instead.
  cairo_surface_t* s = cairo_pdf_surface_create_for_stream(
      [](void* c, const unsigned char* d, unsigned int n) {
        static_cast<std::string*>(c)->append(reinterpret_cast<const char*>(d), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &out, 420, 595);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.15, 0.35, 0.8);
  cairo_rectangle(cr, 0, 0, 420, 140);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  for (int i = 0; i < 12; ++i) {
    // Twelve bars stand in for lines of text, 30 apart and 340, 280 and 220 wide in turn; the last
    // ends at 520, inside the page height of 595.
    cairo_rectangle(cr, 40, 180 + 30 * i, 340 - (i % 3) * 60, 10);
  }
  cairo_fill(cr);
  cairo_destroy(cr);
  // Cairo writes the end of the PDF when the surface is finished, here by dropping its last
  // reference. The context holds a reference too, so it goes first, and out is complete only after
  // this call.
  cairo_surface_destroy(s);
  return out;
}

StashItem image_item(const std::string& name) {
  auto it = dock_test::item(name, 48000, stash::StashItemKind::Image);
  return it;
}

StashItem text_item(const std::string& name, const std::string& text) {
  auto it = dock_test::item(name, 900);
  it.preview = text;
  return it;
}

std::string lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + " of the notes\n";
  return s;
}

bool same_pixels(const r::Pixmap& a, const r::Pixmap& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  a.flush();
  b.flush();
  for (uint32_t y = 0; y < a.height(); ++y) {
    // Only the width * 4 bytes of pixels in a row are compared: the padding up to the stride is
    // not part of the picture, and the two strides need not match.
    if (std::memcmp(a.data() + y * a.stride(), b.data() + y * b.stride(), size_t{a.width()} * 4) != 0) return false;
  }
  return true;
}

TEST(PreviewTooltip, GoldenFrames) {
  struct Case {
    const char* name;
    std::function<StashItem(PreviewScene&)> first;
    std::function<void(const r::Pixmap&)> check;
  };
  const Case cases[] = {
      {"preview-wide-image",
       [](PreviewScene& s) {
         auto it = image_item("panorama.png");
         it.staged_path = s.file("panorama.png", dock_test::png_bytes(1000, 500, 0.1, 0.7, 0.3, 0.1, 0.3, 0.8));
         return it;
       },
       [](const r::Pixmap& pm) {
         // The tooltip is at x 28, its area at 40, 216 wide: the picture
         // 204 wide from 46, 102 high.
         auto dim = r::premultiplied_at(pm, 43, 100);
         // The 204 wide picture spans x 46 to 250, so 48 and 248 lie just inside it, 43 and 253
         // just outside. The left edge is judged by green and the right by blue, the strong
         // channels of the picture's two colours.
         auto lit = r::premultiplied_at(pm, 48, 100);
         EXPECT_GT(int{lit.g}, int{dim.g} + 60);
         EXPECT_GT(int{r::premultiplied_at(pm, 248, 100).b}, int{r::premultiplied_at(pm, 253, 100).b} + 60);
       }},
      {"preview-small-image",
       [](PreviewScene& s) {
         auto it = image_item("icon.png");
         it.staged_path = s.file("icon.png", dock_test::png_bytes(50, 50, 0.9, 0.4, 0.1, 0.8, 0.1, 0.5));
         return it;
       },
       nullptr},
      {"preview-pdf",
       [](PreviewScene& s) {
         auto it = dock_test::item("handbook.pdf", 220000);
         it.preview = "Handbook\nChapter one";
         it.staged_path = s.file("handbook.pdf", pdf_page());
         return it;
       },
       nullptr},
      {"preview-text-lines", [](PreviewScene&) { return text_item("notes.txt", lines(20)); }, nullptr},
      {"preview-long-line",
       [](PreviewScene&) {
         return text_item("essay.md",
                          "A single very long line of prose that keeps going well past the width of the preview "
                          "area, so that it has to wrap over and over again until the six lines run out and the "
                          "fade band softens the last of them before the name.");
       },
       nullptr},
      {"preview-spaces",
       [](PreviewScene&) { return text_item("gaps.txt", "first line\n        \n   third, indented\nfourth"); }, nullptr},
      {"preview-crlf",
       [](PreviewScene&) { return text_item("dos.txt", "Windows line one\r\nWindows line two\r\nthree\r\n"); },
       nullptr},
      {"preview-kind-icon",
       [](PreviewScene&) {
         // Office files carry JPEG thumbnails: no picture for the small
         // cache, and no text either.
         return text_item("letter.docx", "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgH");
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The real item can only be made once the scene exists, because some cases write their file
    // into its temporary directory; the placeholder fills the slot until then.
    PreviewScene s(dock_test::item("placeholder"));
    s.items[0] = c.first(s);
    auto out = s.build_after_workers();
    ASSERT_TRUE(out.pixmap);
    EXPECT_GE(out.width, 296u);
    dock_test::expect_golden(c.name, *out.pixmap);
    // Cases without a check hold an empty function, and calling that would throw.
    if (c.check) c.check(*out.pixmap);
    // The next frame draws the kept picture: the same pixels.
    auto again = s.build();
    EXPECT_TRUE(same_pixels(*out.pixmap, *again.pixmap));
  }
}

TEST(PreviewTooltip, BetterPicturesArriveInLaterFramesAndFailuresFallBack) {
  // A PDF shows its text while its page renders, the page afterwards.
  {
    PreviewScene s(dock_test::item("x"));
    auto it = dock_test::item("handbook.pdf", 220000);
    it.preview = "Handbook\nChapter one";
    it.staged_path = s.file("handbook.pdf", pdf_page());
    s.items[0] = it;
    auto early = s.build();
    EXPECT_EQ(s.spawner->waiting(), 1u);
    auto again = s.build();  // in flight: the same fallback, no second worker
    EXPECT_EQ(s.spawner->waiting(), 1u);
    EXPECT_TRUE(same_pixels(*early.pixmap, *again.pixmap));
    // A single step is enough, as exactly one worker was waiting; the page then replaces the text
    // in the next frame.
    s.spawner->run_next();
    auto later = s.build();
    EXPECT_FALSE(same_pixels(*early.pixmap, *later.pixmap));
  }
  // Formats the decoder does not take show the small thumbnail, or the
  // kind icon: the frame is the one drawn without a staged file.
  struct Case {
    const char* name;
    bool with_thumbnail;
  } cases[] = {{"scan.tiff", true}, {"photo.heic", true}, {"logo.svg", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewScene s(dock_test::item("x"));
    auto it = image_item(c.name);
    if (c.with_thumbnail) it.preview = dock_test::png_data_url(dock_test::png_bytes(96, 64, 0.9, 0.5, 0.2, 0.3, 0.2, 0.6));
    // Copied before the staged path is set, so it has the same id and thumbnail but nothing to
    // decode: its frame is the expected fallback.
    auto plain = it;
    // The bytes are a PNG like those drawn in the golden frames, so the name must be what makes
    // the decode fail. Its black and white would also stand out from the thumbnail if it were
    // drawn after all.
    it.staged_path = s.file(c.name, dock_test::png_bytes(64, 64, 0, 0, 0, 1, 1, 1));
    s.items[0] = it;
    auto failed = s.build_after_workers();
    EXPECT_EQ(s.thumbs->preview_state(native_dock::thumbnails::PreviewKind::Highres, it.id),
              native_dock::thumbnails::PreviewState::Failed);
    s.items[0] = plain;
    auto fallback = s.build();
    EXPECT_TRUE(same_pixels(*failed.pixmap, *fallback.pixmap));
  }
}

TEST(PreviewTooltip, TextLines) {
  const r::Font& font = dock_test::test_font();
  const float width = 212;
  auto twenty = r::preview_lines(font, lines(20), width);
  ASSERT_EQ(twenty.size(), 6u);
  // The seventh line and those after it are dropped without an ellipsis; the sixth stays as it
  // was.
  EXPECT_EQ(twenty[5], "line 6 of the notes");

  std::string prose;
  for (int i = 0; i < 40; ++i) prose += "word" + std::to_string(i) + " ";
  auto wrapped = r::preview_lines(font, prose, width);
  ASSERT_EQ(wrapped.size(), 6u);
  std::string joined;
  for (const auto& l : wrapped) {
    EXPECT_LE(r::measure_text(font, l, r::kPreviewTextSize), width) << l;
    EXPECT_NE(l.front(), ' ');
    joined += l;
  }
  // Only the white space at the cuts went missing.
  std::string squeezed;
  for (char ch : prose) {
    if (ch != ' ') squeezed += ch;
  }
  std::string joined_squeezed;
  for (char ch : joined) {
    if (ch != ' ') joined_squeezed += ch;
  }
  // Six lines hold only the start of the prose, so the wrapped text is compared with a prefix of
  // the same length. A character lost or doubled at a cut would shift everything behind it.
  EXPECT_EQ(squeezed.substr(0, joined_squeezed.size()), joined_squeezed);

  struct Case {
    const char* name;
    std::string text;
    float width;
    std::vector<std::string> want;
  } cases[] = {
      {"spaces take a line", "a\n      \nb", width, {"a", "", "b"}},
      {"leading Unicode white space", "\u3000\u00a0\tindented", width, {"indented"}},
      {"CR LF", "one\r\ntwo\r\n", width, {"one", "two"}},
      {"a lone CR stays", "one\rtwo", width, {"one\rtwo"}},
      {"trailing line feed", "one\n", width, {"one"}},
      {"empty", "", width, {""}},
      {"at least one character", "\u00e9\u00e9\u00e9", 1, {"\u00e9", "\u00e9", "\u00e9"}},
  };
  // Line ends close a line and do not open another, so "one\n" is one line, yet empty text still
  // gives one empty line. At width 1 no character fits, but each line takes one anyway, which
  // keeps the wrapping moving; the cut falls between characters, not inside the two bytes of an
  // accented letter.
  for (const auto& c : cases) EXPECT_EQ(r::preview_lines(font, c.text, c.width), c.want) << c.name;
}

TEST(PreviewTooltip, RoundedMask) {
  auto mask = r::rrect_mask(100, 60, 10, 10, 80, 40);
  ASSERT_TRUE(mask);
  cairo_surface_flush(mask.get());
  const uint8_t* d = cairo_image_surface_get_data(mask.get());
  // The mask has one byte per pixel, so a pixel is at y * stride + x; the stride may be larger
  // than the width of 100.
  const int stride = cairo_image_surface_get_stride(mask.get());
  EXPECT_EQ(d[30 * stride + 50], 255);  // inside
  EXPECT_EQ(d[10 * stride + 10], 0);    // the rounded-off corner
  EXPECT_EQ(d[5 * stride + 50], 0);     // outside
  EXPECT_GT(d[10 * stride + 50], 0);    // the top edge, anti-aliased in
  // A mask without area or with a coordinate that is not a number comes back null, so callers have
  // to test the result.
  EXPECT_FALSE(r::rrect_mask(0, 60, 10, 10, 80, 40));
  EXPECT_FALSE(r::rrect_mask(100, 60, std::nanf(""), 10, 80, 40));
}

}  // namespace
