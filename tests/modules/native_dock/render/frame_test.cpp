/*
 * Builds whole dock frames and checks their size, hit rectangles and pixels. A scene owns the
 * items, animation record and caches, and each build paints them as they stand, so tests change
 * the scene between builds to see what is reused. The golden cases compare with stored pictures;
 * the later tests compare frames with each other, showing that a cached picture gives the same
 * bytes as fresh painting. The first frame of a bar is painted straight and its picture is kept
 * from the second, so many tests build twice or more.
 */
#include "modules/native_dock/render/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "modules/native_dock/theme/palette.h"
#include "modules/native_dock/dock_fixtures.h"

namespace {

using namespace std::chrono_literals;
using native_dock::Instant;
using native_dock::render::FrameInput;
using native_dock::render::FrameOutput;
using native_dock::render::HitRect;
using native_dock::render::OpenMenu;
using stash::StashItem;

// A fixed moment, late enough that subtracting 500 ms stays after the clock's zero; all animation
// ages are measured from it.
const Instant kNow = Instant{} + 100s;

// One frame's world: caches, animation record and input, settled.
struct Scene {
  // Lives as long as the scene, so a second build can reuse what the first left behind.
  native_dock::render::StaticPixmapCache cache;
  native_dock::thumbnails::ThumbnailCache thumbs;
  native_dock::animation::AnimationState anim;
  std::vector<StashItem> items;
  // Points at the members above, so a scene has to stay where it was constructed; a copy's input
  // would still refer to the original's caches.
  FrameInput in;

  explicit Scene(std::vector<StashItem> list, bool dark = true) : items(std::move(list)) {
    // Begins fully shown, so that no reveal mixes into the pixels. Tests about revealing or hiding
    // change this after construction.
    anim.set_shown();
    in.cache = &cache;
    in.thumbnails = &thumbs;
    in.anim = &anim;
    in.font = &dock_test::test_font();
    in.palette = native_dock::theme::resolve(dark ? preferences::ThemeMode::Dark : preferences::ThemeMode::Light,
                                             dark, native_dock::theme::kDefaultAccent, std::nullopt, 0.94f, 0.18f);
    in.now = kNow;
  }
  FrameOutput build() {
    // A new snapshot for every build is what makes edits to items between builds take effect.
    in.items = dock_test::snapshot(items);
    return native_dock::render::build_frame(in);
  }
};

// One item for each look of a tile. Only the image has a preview, and the folder has a bundle's
// name on purpose.
std::vector<StashItem> five_kinds() {
  auto image = dock_test::item("sunset.png", 183000, stash::StashItemKind::Image);
  image.preview = dock_test::png_data_url(dock_test::png_bytes(96, 64, 0.95, 0.55, 0.2, 0.35, 0.2, 0.6));
  return {image, dock_test::item("report.pdf", 92000),
          dock_test::item("Tools.app", 0, stash::StashItemKind::Folder), dock_test::item("photos.zip", 5200000),
          dock_test::item("main.cpp", 2400)};
}

std::vector<StashItem> many(size_t n) {
  const char* names[] = {"a.png", "b.mov", "c.mp3", "d.zip", "e.pdf", "f.docx", "g.xlsx",
                         "h.pptx", "i.txt", "j.rs", "k.bin", "l.jpg", "m.json"};
  std::vector<StashItem> out;
  for (size_t i = 0; i < n; ++i) {
    // The number in front keeps names apart once the 13 endings repeat: item 0 is "0a.png" and
    // item 13 is "13a.png".
    auto it = dock_test::item(std::to_string(i) + names[i % 13]);
    out.push_back(it);
  }
  return out;
}

struct Expect {
  uint32_t width, height;
  float bar_x, bar_y, bar_w;
  size_t tiles;
  // Compared only when tiles are expected; the empty and peek cases leave it blank.
  HitRect first_tile;
  HitRect menu_button;
  std::optional<HitRect> overflow;
  std::vector<HitRect> menu_rows;
};

struct Case {
  const char* name;
  // Runs after the scene has its items, so it can use their ids and change their fields.
  std::function<void(Scene&)> setup;
  std::function<std::vector<StashItem>()> items;
  bool dark;
  Expect want;
};

// Widths follow from slots of 52 with gaps of 8 and 128 around them: five items give 5 * 52 + 4 *
// 8 + 128 = 420. With 21 items and 2 pending, 19 tiles, the overflow tile and 2 placeholders make
// 22 slots, hence 1440. A menu adds 34 for each row and 20 more: three rows raise the height from
// 136 to 258.
TEST(BuildFrame, GoldenFramesAndTheirHitRectangles) {
  const Case cases[] = {
      {"empty-dark", [](Scene&) {}, [] { return std::vector<StashItem>{}; }, true,
       {324, 136, 28, 28, 268, 0, {}, {246, 50, 36, 36}, std::nullopt, {}}},
      {"empty-light", [](Scene&) {}, [] { return std::vector<StashItem>{}; }, false,
       {324, 136, 28, 28, 268, 0, {}, {246, 50, 36, 36}, std::nullopt, {}}},
      {"five-kinds", [](Scene&) {}, five_kinds, true,
       {420, 136, 28, 28, 364, 5, {42, 28, 52, 80}, {342, 50, 36, 36}, std::nullopt, {}}},
      {"five-kinds-light", [](Scene&) {}, five_kinds, false,
       {420, 136, 28, 28, 364, 5, {42, 28, 52, 80}, {342, 50, 36, 36}, std::nullopt, {}}},
      {"hover-select-spinner-dot",
       [](Scene& s) {
         // The middle of the first tile, 42 + 26.
         s.in.pointer_x = 68;
         s.in.hovered_tile = 0;
         s.items[1].selected = true;
         s.in.converting.insert(s.items[2].id);
         // A fixed counter keeps the frame the same on every run.
         s.in.frame_counter = 7;
         s.anim.added_at[s.items[3].id] = kNow - 500ms;
         auto rec = native_dock::animation::ItemAnim::settled();
         // Size and target are set alike, so the tile has already finished growing and the frame
         // does not depend on animation steps.
         rec.size = rec.target_size = native_dock::render::compute_sizes(4, true, 42, 68)[0];
         rec.hover_amount = 1;
         s.anim.items[s.items[0].id] = rec;
       },
       [] {
         return std::vector<StashItem>{dock_test::item("clip.mp4"), dock_test::item("notes.txt"),
                                       dock_test::item("song.mp3"), dock_test::item("sheet.csv")};
       },
       true, {381, 136, 27.64f, 28, 325.73f, 4, {41.64f, 28, 66.45f, 80}, {303.42f, 50, 36, 36}, std::nullopt, {}}},
      {"overflow-and-pending",
       [](Scene& s) { s.in.pending_adds = 2; }, [] { return many(21); }, true,
       {1440, 136, 28, 28, 1384, 19, {42, 28, 52, 80}, {1362, 50, 36, 36}, HitRect{1182, 28, 52, 80}, {}}},
      {"dock-menu",
       [](Scene& s) {
         s.in.menu = OpenMenu::dock();
         // Labels are given directly and not built from settings, so these pictures do not change
         // with the menu's contents.
         s.in.menu_labels = {"Search Stash", "Select All", "Hide"};
         s.in.hovered_menu_row = 1;
         s.anim.menu_progress = 1;
       },
       [] { return std::vector<StashItem>{}; }, true,
       {324, 258, 28, 150, 268, 0, {}, {246, 172, 36, 36}, std::nullopt,
        {{67, 34, 190, 34}, {67, 68, 190, 34}, {67, 102, 190, 34}}}},
      {"item-menu",
       [](Scene& s) {
         s.in.menu = OpenMenu::item(0);
         s.in.menu_labels = {"Open", "Duplicate", "Release", "Delete File"};
         s.in.hovered_menu_row = 3;
         s.in.pointer_x = 68;  // no magnification while a menu is open
         s.anim.menu_progress = 1;
       },
       [] { return std::vector<StashItem>{dock_test::item("a.txt"), dock_test::item("b.txt"), dock_test::item("c.txt")}; },
       false,
       {300, 292, 28, 184, 244, 3, {42, 184, 52, 80}, {222, 206, 36, 36}, std::nullopt,
        {{28, 34, 190, 34}, {28, 68, 190, 34}, {28, 102, 190, 34}, {28, 136, 190, 34}}}},
      {"tooltip-plain",
       [](Scene& s) {
         s.in.hovered_tile = 1;
         s.anim.tooltip_item = 1;
         s.anim.tooltip_alpha = 1;
         // Equal height and target mean a settled tooltip area. It adds 34 + 8 = 42, which moves
         // the bar from y 28 to 70.
         s.anim.top_area_height = s.anim.top_area_target = 34;
       },
       five_kinds, true, {420, 178, 28, 70, 364, 5, {42, 70, 52, 80}, {342, 92, 36, 36}, std::nullopt, {}}},
      {"tooltip-details",
       [](Scene& s) {
         s.in.hovered_tile = 0;
         s.in.quicklook_held = true;
         s.anim.tooltip_item = 0;
         s.anim.tooltip_alpha = 1;
         // The taller area adds 48 + 8 = 56. The long name also makes the frame 246 wide instead
         // of 184 + 56 = 240, so the bar starts at (246 - 184) / 2 = 31.
         s.anim.top_area_height = s.anim.top_area_target = 48;
       },
       [] {
         return std::vector<StashItem>{dock_test::item("quarterly-budget-2026-final-revised.xlsx", 48213),
                                       dock_test::item("b.txt")};
       },
       false, {246, 192, 31, 84, 184, 2, {45, 84, 52, 80}, {165, 106, 36, 36}, std::nullopt, {}}},
      {"peek", [](Scene& s) { s.in.peek = true; }, five_kinds, true,
       {152, 58, 12, 12, 128, 0, {}, {0, 0, 0, 0}, std::nullopt, {}}},
      {"reveal-half",
       [](Scene& s) {
         s.anim.phase = native_dock::animation::RevealPhase::Revealing;
         s.anim.reveal_from = 0;
         // Only pixels differ partway through a reveal: the expected rectangles are those of the
         // settled five-kinds frame.
         s.anim.reveal_started_at = kNow - 80ms;
       },
       five_kinds, true, {420, 136, 28, 28, 364, 5, {42, 28, 52, 80}, {342, 50, 36, 36}, std::nullopt, {}}},
  };
  // Expected values are written to two decimals, so the comparison allows 0.05 in every field.
  auto near = [](const HitRect& a, const HitRect& b) {
    return std::fabs(a.x - b.x) < 0.05f && std::fabs(a.y - b.y) < 0.05f && std::fabs(a.w - b.w) < 0.05f &&
           std::fabs(a.h - b.h) < 0.05f;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(c.items(), c.dark);
    c.setup(s);
    FrameOutput out = s.build();
    // Later lines dereference the pixmap, so a missing one has to end the test here.
    ASSERT_TRUE(out.pixmap);
    const Expect& w = c.want;
    EXPECT_EQ(out.width, w.width);
    EXPECT_EQ(out.height, w.height);
    EXPECT_NEAR(out.bar_x, w.bar_x, 0.05f);
    EXPECT_NEAR(out.bar_y, w.bar_y, 0.05f);
    EXPECT_NEAR(out.bar_width, w.bar_w, 0.05f);
    // Must stop on a mismatch, as the first rectangle is read next.
    ASSERT_EQ(out.tile_rects.size(), w.tiles);
    if (w.tiles) {
      EXPECT_TRUE(near(out.tile_rects[0], w.first_tile)) << out.tile_rects[0].x << " " << out.tile_rects[0].w;
    }
    EXPECT_TRUE(near(out.menu_button, w.menu_button)) << out.menu_button.x << " " << out.menu_button.y;
    // Ensures that the overflow rectangle exists before it is dereferenced below.
    ASSERT_EQ(out.overflow_rect.has_value(), w.overflow.has_value());
    if (w.overflow) {
      EXPECT_TRUE(near(*out.overflow_rect, *w.overflow)) << out.overflow_rect->x;
    }
    // The counts must agree, as one index runs through both lists.
    ASSERT_EQ(out.menu_rects.size(), w.menu_rows.size());
    for (size_t i = 0; i < w.menu_rows.size(); ++i) EXPECT_TRUE(near(out.menu_rects[i], w.menu_rows[i])) << i;
    dock_test::expect_golden(c.name, *out.pixmap);
  }
}

TEST(BuildFrame, FolderNamedLikeABundleLooksLikeAnyFolder) {
  auto frame_of = [](const char* name) {
    Scene s({dock_test::item(name, 0, stash::StashItemKind::Folder)});
    FrameOutput out = s.build();
    // Cairo requires a flush before the pixels of a surface are read directly.
    out.pixmap->flush();
    const auto* data = out.pixmap->data();
    // The bytes are copied out because the pixmap ends with this call.
    return std::vector<uint8_t>(data, data + static_cast<size_t>(out.pixmap->stride()) * out.pixmap->height());
  };
  const auto plain = frame_of("Tools");
  // "Notes.APP" differs in stem and in case, so equality also shows that the folder's name is not
  // drawn on the tile.
  for (const char* name : {"Tools.app", "Notes.APP"}) EXPECT_EQ(frame_of(name), plain) << name << ": no badge";
}

TEST(BuildFrame, TileRectsFollowTheSlotsOnTheGrid) {
  Scene s(many(21));
  s.in.pending_adds = 2;
  FrameOutput out = s.build();
  ASSERT_EQ(out.tile_rects.size(), 19u);
  // The pitch is 52 + 8 = 60, starting at the bar's x 28 plus 14 of padding.
  for (size_t i = 0; i < 19; ++i) EXPECT_FLOAT_EQ(out.tile_rects[i].x, 42.0f + 60.0f * i);
  // Slot limit 1 and three items: the overflow tile alone.
  Scene one(many(3));
  one.in.slot_limit = 1;
  FrameOutput o = one.build();
  EXPECT_TRUE(o.tile_rects.empty());
  ASSERT_TRUE(o.overflow_rect);
  // With no tiles before it, the overflow tile takes the first slot, directly after the padding.
  EXPECT_FLOAT_EQ(o.overflow_rect->x, o.bar_x + 14);
}

// The largest difference of any byte of two frames of one size.
int worst_difference(const native_dock::render::Pixmap& a, const native_dock::render::Pixmap& b) {
  a.flush();
  b.flush();
  int worst = 0;
  // Bounds come from the first frame alone, so both must have the same size.
  for (uint32_t y = 0; y < a.height(); ++y) {
    for (uint32_t x = 0; x < a.width() * 4; ++x) {
      // Each frame uses its own stride, since rows may be padded, and padding bytes are not
      // compared. Widening to int keeps a negative difference from wrapping.
      worst = std::max(worst, std::abs(int{a.data()[y * a.stride() + x]} - int{b.data()[y * b.stride() + x]}));
    }
  }
  return worst;
}

TEST(BuildFrame, TilePicturesFollowWhatTheTileIsPaintedFrom) {
  // Puts the scene in the state where the magnification around a pointer has finished, with a
  // record for every item.
  auto magnified = [](Scene& s, size_t tile, float pointer_x) {
    s.in.pointer_x = pointer_x;
    auto sizes = native_dock::render::compute_sizes(s.items.size(), true, 42, pointer_x);
    for (size_t i = 0; i < s.items.size(); ++i) {
      auto rec = native_dock::animation::ItemAnim::settled();
      // Setting size and target together leaves nothing to animate, so two scenes prepared alike
      // give equal frames.
      rec.size = rec.target_size = sizes[i];
      rec.hover_amount = i == tile ? 1.0f : 0.0f;
      s.anim.items[s.items[i].id] = rec;
    }
    s.in.hovered_tile = tile;
  };
  // Each change touches something a kept tile picture may depend on. The first changes nothing, to
  // show plain reuse. Scenes start with the pointer at 42 + 60 + 26 = 128, the middle of tile 1;
  // the small move takes it to 133.
  const std::pair<const char*, std::function<void(Scene&)>> changes[] = {
      {"nothing", [](Scene&) {}},
      {"selection", [](Scene& s) { s.items[1].selected = true; }},
      {"hover moves", [&](Scene& s) { magnified(s, 3, 42 + 3 * 60 + 26); }},
      {"pointer moves a little", [&](Scene& s) { magnified(s, 1, 42 + 60 + 31); }},
      {"palette", [](Scene& s) {
         s.in.palette = native_dock::theme::resolve(preferences::ThemeMode::Light, false,
                                                    native_dock::theme::kDefaultAccent, std::nullopt, 0.94f, 0.18f);
       }},
      {"thumbnail gone", [](Scene& s) { s.items[0].preview.reset(); }},
      {"kind", [](Scene& s) { s.items[3].name = "photos.pdf"; }},
      {"folder becomes a bundle", [](Scene& s) { s.items[2].name = "Tools.bak"; }},
      {"fading in", [](Scene& s) {
         auto rec = native_dock::animation::ItemAnim::settled();
         // Replaces the whole record of the last item, so its size goes back to the settled one
         // too.
         rec.appear = 0.6f;
         s.anim.items[s.items[4].id] = rec;
       }},
      {"no font", [](Scene& s) { s.in.font = nullptr; }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // A frame painted after another, with the first frame's pictures...
    Scene warm(five_kinds());
    magnified(warm, 1, 42 + 60 + 26);
    // The result is dropped; this build only fills the cache with pictures that the change may
    // make stale.
    warm.build();
    change(warm);
    FrameOutput again = warm.build();
    // ...is byte for byte the frame painted from nothing...
    Scene fresh(five_kinds());
    magnified(fresh, 1, 42 + 60 + 26);
    // Same preparation and change as the warm scene, so a difference can come only from reused
    // pictures.
    change(fresh);
    FrameOutput first = fresh.build();
    ASSERT_TRUE(again.pixmap && first.pixmap);
    EXPECT_EQ(worst_difference(*again.pixmap, *first.pixmap), 0);
    // ...and within the golden frames' tolerance of painting each shape
    // straight onto the canvas (no render cache, no pictures).
    Scene direct(five_kinds());
    magnified(direct, 1, 42 + 60 + 26);
    change(direct);
    // Without a cache every shape goes straight onto the canvas, which gives a reference free of
    // stored pictures.
    direct.in.cache = nullptr;
    FrameOutput plain = direct.build();
    ASSERT_TRUE(plain.pixmap);
    EXPECT_LE(worst_difference(*again.pixmap, *plain.pixmap), 3);
    // A tile fading in is painted straight onto the canvas, without a picture.
    EXPECT_EQ(warm.cache.tiles.size(), std::string_view(name) == "fading in" ? 4u : 5u);
  }
  // Only the tiles of the last frame keep their pictures.
  Scene s(many(21));
  s.build();
  EXPECT_EQ(s.cache.tiles.size(), 19u);  // 19 items and the overflow tile
  // Leaves the first two items, so the pictures of the other tiles must be dropped by the next
  // build.
  s.items.resize(2);
  s.build();
  EXPECT_EQ(s.cache.tiles.size(), 2u);
  EXPECT_TRUE(s.cache.tiles.contains(s.items[1].id));
}

TEST(BuildFrame, ShadowLayerIsRebuiltPerEightPointBucketAndColour) {
  Scene s(many(1));
  // A bar new this frame is painted straight: no layer, no picture yet.
  s.build();
  EXPECT_FALSE(s.cache.shadow_layer);
  EXPECT_FALSE(s.cache.bar_picture);
  // The same bar again is kept as a picture, with its layer.
  s.build();
  ASSERT_TRUE(s.cache.shadow_layer);
  EXPECT_TRUE(s.cache.bar_picture);
  // The bar of one item is 52 + 72 = 124 wide; rounded down to a multiple of 8 and one step added,
  // that is 128.
  EXPECT_EQ(s.cache.shadow_width, 128u);  // bar 124 -> 120 + 8
  const cairo_surface_t* first = s.cache.shadow_layer->surface();
  s.build();
  // The same surface, and not just equal pixels, shows that the layer was kept and not painted
  // again.
  EXPECT_EQ(s.cache.shadow_layer->surface(), first);
  Scene none(many(2));
  none.in.palette.shadow.a = 0;
  none.build();
  // Built twice because a first frame makes no layer in any colour; one build would prove nothing
  // about the transparent shadow.
  none.build();
  EXPECT_FALSE(none.cache.shadow_layer);
}

TEST(BuildFrame, ShadowLayerIsTheLayerPaintedWholeAtEveryWidth) {
  // The reference: a layer of the current width and colour painted in one go on an empty pixmap.
  // Call it after building, because it reads the width that the cache then holds.
  auto painted_whole = [](const Scene& s) {
    auto want = native_dock::render::Pixmap::create(s.cache.shadow_width + 32, 117);
    native_dock::render::Canvas c(*want);
    native_dock::render::paint_shadow_layer(c, s.in.palette.shadow, s.cache.shadow_width);
    return want;
  };
  for (bool dark : {true, false}) {
    // One cache through every width, as a dock whose tiles come in one by
    // one, the colour changing in between.
    Scene s(many(1), dark);
    for (size_t n : {1, 2, 3, 7, 12, 19, 20, 25}) {
      SCOPED_TRACE(testing::Message() << (dark ? "dark" : "light") << ", " << n << " items");
      s.items = many(n);
      // Switches to the opposite theme midway, so a layer kept in the old colour would show up as
      // a difference.
      if (n == 12) {
        s.in.palette = native_dock::theme::resolve(dark ? preferences::ThemeMode::Light : preferences::ThemeMode::Dark,
                                                   !dark, native_dock::theme::kDefaultAccent, std::nullopt, 0.94f,
                                                   0.18f);
      }
      // The first frame at this width paints the bar straight, the next
      // keeps its picture and the third copies it: the same bytes.
      FrameOutput straight = s.build();
      // This frame is not compared; it is needed so that the next one has a picture to copy.
      s.build();
      FrameOutput copied = s.build();
      ASSERT_TRUE(straight.pixmap && copied.pixmap);
      EXPECT_EQ(worst_difference(*straight.pixmap, *copied.pixmap), 0);
      ASSERT_TRUE(s.cache.shadow_layer);
      auto want = painted_whole(s);
      ASSERT_TRUE(want);
      EXPECT_EQ(worst_difference(*s.cache.shadow_layer, *want), 0) << "width " << s.cache.shadow_width;
    }
  }
  // Also while the bar's width changes every frame, as when the tiles grow
  // in: each frame painted straight is the frame a kept picture gives.
  auto growing = [](Scene& s, float appear) {
    // Giving all items the same partial appearance changes the bar's width with it.
    for (const auto& item : s.items) {
      auto rec = native_dock::animation::ItemAnim::settled();
      rec.appear = appear;
      s.anim.items[item.id] = rec;
    }
  };
  Scene grow(many(20));
  // No frame has width 0, so the first comparison below passes.
  float last_width = 0;
  for (float appear : {0.3f, 0.55f, 0.8f}) {
    SCOPED_TRACE(testing::Message() << "appear " << appear);
    growing(grow, appear);
    FrameOutput frame = grow.build();
    // Guards the test itself: with an unchanged width the bar would count as repeated and a
    // picture would be kept.
    EXPECT_NE(frame.bar_width, last_width);
    last_width = frame.bar_width;
    EXPECT_FALSE(grow.cache.bar_picture);
    Scene kept(many(20));
    growing(kept, appear);
    // The first of two builds at the same width, so that the second copies a kept picture.
    kept.build();
    FrameOutput copied = kept.build();
    EXPECT_TRUE(kept.cache.bar_picture);
    ASSERT_TRUE(frame.pixmap && copied.pixmap);
    EXPECT_EQ(worst_difference(*frame.pixmap, *copied.pixmap), 0);
  }
}

TEST(BuildFrame, PoolRecyclesFramesOfOneSize) {
  Scene s(many(2));
  FrameOutput a = s.build();
  // The pixmap is moved into the pool, so a must not be used for its pixels afterwards.
  s.cache.give_back(std::move(*a.pixmap));
  EXPECT_EQ(s.cache.pool.size(), 1u);
  FrameOutput b = s.build();
  // An empty pool shows that the second frame took the returned pixmap instead of making another.
  EXPECT_TRUE(s.cache.pool.empty());
  s.cache.give_back(std::move(*b.pixmap));
  // A third item widens the frame from 240 to 300, so the returned pixmap no longer fits.
  s.items.push_back(dock_test::item("x.txt"));
  s.build();
  EXPECT_TRUE(s.cache.pool.empty());  // another size empties it
}

TEST(BuildFrame, RevealAtZeroIsFullyTransparent) {
  Scene s(five_kinds());
  s.anim.set_hidden();
  FrameOutput out = s.build();
  ASSERT_TRUE(out.pixmap);
  out.pixmap->flush();
  const uint8_t* d = out.pixmap->data();
  size_t n = static_cast<size_t>(out.pixmap->stride()) * out.pixmap->height();
  EXPECT_TRUE(std::all_of(d, d + n, [](uint8_t b) { return b == 0; }));
  // Reduced motion never composites.
  s.in.reduced_motion = true;
  FrameOutput shown = s.build();
  // The scene is still hidden, yet this point, halfway down the bar at 28 + 40, is painted:
  // reduced motion skips the fade.
  EXPECT_NE(native_dock::render::premultiplied_at(*shown.pixmap, 200, 68).a, 0);
}

TEST(BuildFrame, NoFontKeepsShapesAndRectangles) {
  Scene s(many(21));
  // Without a font no text can be drawn. Menu, tooltip and overflow tile are all switched on, as
  // each would otherwise need it.
  s.in.font = nullptr;
  s.in.menu = OpenMenu::dock();
  s.in.menu_labels = {"One", "Two"};
  s.anim.tooltip_item = 0;
  s.anim.tooltip_alpha = 1;
  FrameOutput out = s.build();
  ASSERT_TRUE(out.pixmap);
  // Row rectangles come from the number of labels, so the menu can still be clicked.
  EXPECT_EQ(out.menu_rects.size(), 2u);
  EXPECT_TRUE(out.overflow_rect);
}

TEST(BuildFrame, HundredsOfPendingAddsStayPaintable) {
  Scene s(many(3));
  // Uncapped, 603 slots would need about 36300 pixels, more than the 32767 that a cairo image
  // surface allows.
  s.in.pending_adds = 600;
  FrameOutput out = s.build();
  ASSERT_TRUE(out.pixmap);
  // 3 tiles and 20 placeholders: 23 slots.
  EXPECT_EQ(out.width, static_cast<uint32_t>(23 * 52 + 22 * 8 + 128));
}

}  // namespace
