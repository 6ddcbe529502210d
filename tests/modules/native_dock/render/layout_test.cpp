/*
 * Checks the arithmetic that turns item count, pending adds, pointer position and animation state
 * into tile sizes and a canvas size. compute_sizes gives the target size of each slot, slot_model
 * and fit_slots settle how many slots there are, and measure_frame brings both together for a
 * FrameInput. resolve_animated_sizes then adjusts the targets by the animation table. A frame
 * input only points at its cache and animation state, so the tests keep both alive beside it.
 */
#include "modules/native_dock/render/layout.h"

#include <gtest/gtest.h>

#include "modules/native_dock/dock_fixtures.h"
#include "modules/native_dock/panel/placement.h"

namespace {

namespace r = native_dock::render;
using native_dock::animation::AnimationState;
using native_dock::animation::ItemAnim;

TEST(Layout, MagnificationWorkedValues) {
  struct Case {
    size_t slots;
    bool present;
    float pointer;
    std::vector<float> want;
  } cases[] = {
      {1, true, 68, {66.45f}},
      {4, true, 68, {66.45f, 58.31f, 52.91f, 52.05f}},
      {3, false, 68, {52, 52, 52}},
      {2, true, -9999, {52, 52}},  // the caller decides presence: x <= -500 passes false
      {0, true, 68, {}},
  };
  for (const auto& c : cases) {
    bool present = c.present && c.pointer > -500;
    auto got = r::compute_sizes(c.slots, present, 42, c.pointer);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 0.01f) << c.slots << " slot " << i;
    for (float s : got) EXPECT_LE(s, 66.56f);
  }
}

TEST(Layout, SizesCacheHoldsOneEntryKeyedBitForBit) {
  r::StaticPixmapCache cache;
  auto a = r::compute_sizes_cached(cache, 4, true, 42, 68);
  ASSERT_TRUE(cache.sizes_key);
  cache.sizes[0] = 1;  // a hit answers the stored entry
  EXPECT_EQ(r::compute_sizes_cached(cache, 4, true, 42, 68)[0], 1);
  // 68.0001f differs from 68 only in its low bits and still has to miss: a key compared with a
  // tolerance would answer the planted 1 instead of about 66.45.
  EXPECT_NEAR(r::compute_sizes_cached(cache, 4, true, 42, 68.0001f)[0], a[0], 0.01f);
  EXPECT_EQ(r::compute_sizes_cached(cache, 4, false, 42, -9999), std::vector<float>(4, 52));
}

// Past the limit one slot goes to the overflow tile: 20 items need none, 21 show 19 and the tile.
// Placeholders are capped at 20 and come on top of the limit, so 25 items with 3 adds take 19 + 1
// + 3 = 23 slots.
TEST(Layout, SlotModel) {
  struct Case {
    size_t n;
    uint32_t limit, pending;
    size_t visible;
    bool overflow;
    uint32_t placeholders;
    size_t slots;
  } cases[] = {
      {0, 20, 0, 0, false, 0, 0},    {1, 20, 0, 1, false, 0, 1},   {20, 20, 0, 20, false, 0, 20},
      {21, 20, 0, 19, true, 0, 20},  {25, 20, 3, 19, true, 3, 23}, {3, 1, 0, 0, true, 0, 1},
      {2, 0, 0, 0, true, 0, 1},      {3, 20, 2, 3, false, 2, 5},   {0, 20, 500, 0, false, 20, 20},
  };
  for (const auto& c : cases) {
    // The limit is clamped first: 0 becomes 1, so two items end as a lone overflow tile and not as
    // a dock without slots.
    auto m = r::slot_model(c.n, r::clamp_slot_limit(c.limit), c.pending);
    EXPECT_EQ(m.visible, c.visible) << c.n << "/" << c.limit;
    EXPECT_EQ(m.overflow, c.overflow) << c.n << "/" << c.limit;
    EXPECT_EQ(m.pending, c.placeholders) << c.n << "/" << c.limit;
    EXPECT_EQ(m.slots, c.slots) << c.n << "/" << c.limit;
  }
  EXPECT_EQ(r::clamp_slot_limit(0), 1u);
  EXPECT_EQ(r::clamp_slot_limit(99), 20u);
}

std::vector<stash::StashItem> items(size_t n) {
  std::vector<stash::StashItem> out;
  for (size_t i = 0; i < n; ++i) out.push_back(dock_test::item("f" + std::to_string(i) + ".txt"));
  return out;
}

// At rest the width is 52 per slot, 8 between slots and 128 around them, with a floor for short
// docks: five items give 260 + 32 + 128 = 420, one item would give 180 but gets 246. Magnified,
// four items come to 229.72 + 24 + 128 = 381.72, of which 381 is kept. Peek ignores items, adds,
// labels and tooltip alike.
TEST(Layout, CanvasSizes) {
  struct Case {
    const char* what;
    size_t n;
    uint32_t pending;
    size_t labels;
    float top_area;
    bool peek;
    float pointer;
    r::CanvasSize want;
  } cases[] = {
      {"empty", 0, 0, 0, 0, false, -9999, {324, 136}},
      {"empty with the tooltip area", 0, 0, 0, 34, false, -9999, {324, 178}},
      {"one item", 1, 0, 0, 0, false, -9999, {246, 136}},
      {"three items", 3, 0, 0, 0, false, -9999, {300, 136}},
      {"five items, tooltip line", 5, 0, 0, 34, false, -9999, {420, 178}},
      {"twenty items", 20, 0, 0, 0, false, -9999, {1320, 136}},
      {"dock menu, three rows", 0, 0, 3, 0, false, -9999, {324, 258}},
      {"peek", 7, 2, 3, 34, true, 68, {152, 58}},
      {"one item magnified stays at the minimum", 1, 0, 0, 0, false, 68, {246, 136}},
      {"four items magnified", 4, 0, 0, 0, false, 68, {381, 136}},
      {"pending adds capped at 20", 0, 400, 0, 0, false, -9999, {20 * 52 + 19 * 8 + 128, 136}},
  };
  for (const auto& c : cases) {
    r::StaticPixmapCache cache;
    AnimationState anim;
    anim.top_area_height = c.top_area;
    r::FrameInput in;
    in.items = dock_test::snapshot(items(c.n));
    in.cache = &cache;
    in.anim = &anim;
    in.pending_adds = c.pending;
    in.menu_labels.assign(c.labels, "Row");
    in.peek = c.peek;
    in.pointer_x = c.pointer;
    EXPECT_EQ(r::measure_frame(in), c.want) << c.what;
  }
}

// However many items and pending adds, the canvas (magnified wherever the
// pointer is) and so the panel stay on the work area: fewer tiles, and
// the overflow tile counts every item without a tile of its own.
TEST(Layout, TheCanvasFitsTheWorkArea) {
  for (double width : {1024.0, 1280.0, 1366.0, 1920.0}) {
    for (size_t n = 0; n <= 25; ++n) {
      for (uint32_t pending : {0u, 3u, 30u}) {
        SCOPED_TRACE(testing::Message() << width << " px, " << n << " items, " << pending << " pending");
        auto fit = r::fit_slots(n, 20, pending, static_cast<float>(width - 2 * r::kScreenMargin));
        auto m = r::slot_model(n, fit.slot_limit, fit.pending);
        if (n > 0) {
          ASSERT_GE(m.visible + (m.overflow ? 1 : 0), 1u);
          // The overflow tile takes one slot of the limit, so limit - 1 items are visible and n -
          // limit + 1 are counted on it; together they must make n again.
          EXPECT_EQ(m.visible + (m.overflow ? n - fit.slot_limit + 1 : 0), n);
        }
        r::StaticPixmapCache cache;
        AnimationState anim;
        r::FrameInput in;
        in.items = dock_test::snapshot(items(n));
        in.cache = &cache;
        in.anim = &anim;
        in.slot_limit = fit.slot_limit;
        in.pending_adds = fit.pending;
        // The resting width comes first, then the pointer sweeps across in steps of 3, because the
        // widest canvas depends on which tiles it magnifies.
        uint32_t widest = r::measure_frame(in).width;
        for (float x = 0; x < 1400; x += 3) {
          in.pointer_x = x;
          widest = std::max(widest, r::measure_frame(in).width);
        }
        EXPECT_LE(widest, width - 2 * r::kScreenMargin);
        // Start and End push the panel against opposite sides of the screen, where a canvas that
        // is too wide would stick out first.
        for (auto align : {activation::EdgeAlignment::Start, activation::EdgeAlignment::End}) {
          preferences::DropZoneSettings zone;
          zone.position_mode = preferences::DropZonePosition::Edge;
          zone.edge_alignment = align;
          auto f = native_dock::panel::compute_panel_frame(zone, {}, false, widest, 136,
                                                           platform::MainScreen{{0, 0, width, 800}, 800});
          EXPECT_GE(f.x, 0);
          EXPECT_LE(f.x + f.width, width);
        }
      }
    }
  }
  // Where all fits nothing is cut; 23 items on 1280 px: 16 tiles and "+7".
  EXPECT_EQ(r::fit_slots(23, 20, 2, 1920 - 48), (r::SlotFit{20, 2}));
  EXPECT_EQ(r::fit_slots(23, 20, 0, 1280 - 48), (r::SlotFit{17, 0}));
  EXPECT_EQ(r::fit_slots(23, 20, 0, std::nullopt), (r::SlotFit{20, 0}));
  // Without items the slot limit stops at its minimum of 1 and uses no room; the 30 adds are cut
  // to the 17 that fit.
  EXPECT_EQ(r::fit_slots(0, 20, 30, 1280 - 48), (r::SlotFit{1, 17}));
}

TEST(Layout, DrawnSizesFoldInAppearAndExit) {
  auto list = items(3);
  std::vector<float> targets{60, 55, 52, 52, 52};
  AnimationState anim;
  // Empty table: the targets.
  EXPECT_EQ(r::resolve_animated_sizes(targets, list, 3, false, 2, anim, false), targets);
  ItemAnim fresh = ItemAnim::fresh();  // appear 0: drawn at 1, never 0
  ItemAnim half = ItemAnim::settled();
  half.appear = 0.5f;
  half.size = 40;
  ItemAnim leaving = ItemAnim::settled();
  leaving.exit = 0.25f;
  anim.items = {{list[0].id, fresh}, {list[1].id, half}, {list[2].id, leaving}};
  auto got = r::resolve_animated_sizes(targets, list, 3, true, 1, anim, false);
  // Entry 1 is its own animated size times appear, 40 * 0.5 = 20, not its target 55. Entry 2
  // shrinks by its exit, 52 * 0.75 = 39. The overflow tile and the placeholder have no table entry
  // and keep their targets.
  EXPECT_EQ(got, (std::vector<float>{1, 20, 39, 52, 52}));
  // Reduced motion: the targets at once.
  EXPECT_EQ(r::resolve_animated_sizes(targets, list, 3, false, 2, anim, true), targets);
}

}  // namespace
