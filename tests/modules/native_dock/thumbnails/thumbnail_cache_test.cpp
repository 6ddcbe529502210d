/*
 * Checks the thumbnail cache and its helper functions: fitting, premultiplying, resizing,
 * trimming, and taking Base64 out of a data URL. The helpers are tested alone, and
 * ThumbnailCache::get is tested as a whole, from preview text to a pixmap of at most 256 pixels a
 * side. Text that gives no picture must leave no entry. The last test covers the redraw callback,
 * which may replace itself while it runs.
 */
#include "modules/native_dock/thumbnails/thumbnail_cache.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/base64.h"
#include "modules/native_dock/dock_fixtures.h"

namespace {

namespace t = native_dock::thumbnails;

// The longer side becomes 256 and the other is scaled and rounded: 200 * 256 / 300 = 170.67, so
// 171. A side is kept at 1 or more, as with 10000x1, and small pictures are not enlarged.
TEST(Thumbnails, FittingInto256) {
  struct Case {
    t::Size from, to;
  } cases[] = {
      {{300, 200}, {256, 171}}, {{1000, 10}, {256, 3}}, {{10000, 1}, {256, 1}},
      {{200, 100}, {200, 100}}, {{256, 256}, {256, 256}}, {{257, 1}, {256, 1}}, {{100, 2000}, {13, 256}},
  };
  for (const auto& c : cases) EXPECT_EQ(t::fit_thumbnail(c.from), c.to) << c.from.width << "x" << c.from.height;
}

TEST(Thumbnails, Premultiplication) {
  struct Case {
    std::array<uint8_t, 4> in, out;
  } cases[] = {
      {{200, 100, 50, 128}, {100, 50, 25, 128}},
      {{255, 0, 9, 0}, {0, 0, 0, 0}},
      {{12, 200, 255, 255}, {12, 200, 255, 255}},
      {{255, 255, 255, 1}, {1, 1, 1, 1}},
      {{3, 2, 1, 128}, {2, 1, 1, 128}},  // 1.5 and 0.5 round away from zero
  };
  for (const auto& c : cases) EXPECT_EQ(t::premultiply(c.in[0], c.in[1], c.in[2], c.in[3]), c.out);
}

TEST(Thumbnails, TrimmingKeepsTheMostRecentlyUsed) {
  struct Entry {
    std::atomic<uint64_t> last_used{0};
  };
  std::unordered_map<std::string, std::unique_ptr<Entry>> map;
  for (uint64_t i = 1; i <= 65; ++i) {
    map[std::to_string(i)] = std::make_unique<Entry>();
    // 101 is prime and i stays below it, so no two ticks are equal and none is 0. Equal ticks
    // would make the number of survivors unclear.
    map[std::to_string(i)]->last_used = (i * 37) % 101;  // distinct, shuffled
  }
  t::trim(map, t::kThumbTrigger, t::kThumbKeep);
  ASSERT_EQ(map.size(), 48u);
  std::vector<uint64_t> all;
  for (uint64_t i = 1; i <= 65; ++i) all.push_back((i * 37) % 101);
  // 65 - 48 = 17 entries must go, so the 17th smallest tick is the highest one removed. The count
  // starts at 1; a count past the end gives the largest tick, and an empty list gives 0.
  uint64_t cutoff = t::nth_smallest_tick(all, 17);
  for (const auto& [k, e] : map) EXPECT_GT(e->last_used.load(), cutoff);
  t::trim(map, t::kThumbTrigger, t::kThumbKeep);
  EXPECT_EQ(map.size(), 48u);  // below the trigger: nothing
  EXPECT_EQ(t::nth_smallest_tick({}, 3), 0u);
  EXPECT_EQ(t::nth_smallest_tick({5, 1, 9}, 9), 9u);
  EXPECT_EQ(t::nth_smallest_tick({5, 1, 9}, 2), 5u);
}

TEST(Thumbnails, DataUrlPayload) {
  EXPECT_EQ(t::data_url_payload("data:image/png;base64,QUJD"), "QUJD");
  EXPECT_EQ(t::data_url_payload("QUJD"), "QUJD");
  EXPECT_EQ(t::data_url_payload("x,QUJD,tail"), "QUJD");
}

// The PNG with other dimensions in its header (checksum kept valid).
std::string with_size(std::string png, uint32_t w, uint32_t h) {
  // Width and height sit at bytes 16 and 20 of a PNG, highest byte first: 60000 becomes 0, 0, 234,
  // 96.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<char>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(h >> (24 - 8 * i));
  }
  // The checksum covers the four type bytes and 13 data bytes of the header chunk, from byte 12.
  // Kept valid, it cannot be the reason the huge picture is refused.
  uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

TEST(Thumbnails, GetDecodesOnceAndAnswersNothingForOtherInput) {
  t::ThumbnailCache cache;
  std::string png = dock_test::png_bytes(300, 200, 1, 0, 0, 0, 0, 1);
  std::string url = dock_test::png_data_url(png);
  auto first = cache.get("a", url);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width(), 256u);
  EXPECT_EQ(first->height(), 171u);
  // The same first 32 bytes: the cached picture, whatever follows.
  EXPECT_EQ(cache.get("a", url + "garbage"), first);
  EXPECT_EQ(cache.get("a", std::string("data:image/png;base64,") + common::base64_encode(png)), first);
  // Without a preview the entry goes.
  EXPECT_FALSE(cache.get("a", std::nullopt));
  EXPECT_FALSE(cache.has_thumb("a"));
  // No comma: the whole text is the Base64.
  EXPECT_TRUE(cache.get("b", common::base64_encode(png)));
  struct Bad {
    const char* what;
    std::string preview;
  } bad[] = {
      {"JPEG", "data:image/jpeg;base64," + common::base64_encode(std::string("\xff\xd8\xff\xe0") + "JFIF")},
      {"text excerpt", "Quarterly figures, as discussed"},
      {"Base64 with white space", "data:image/png;base64," + common::base64_encode(png).insert(8, " ")},
      {"truncated PNG", dock_test::png_data_url(png.substr(0, png.size() / 2))},
      {"huge header", dock_test::png_data_url(with_size(png, 60000, 60000))},
  };
  // Nothing is stored for a refused preview, so one id serves for all. The text excerpt is read
  // from its comma on, and the spaces there are not valid Base64.
  for (const auto& b : bad) {
    EXPECT_FALSE(cache.get("c", b.preview)) << b.what;
    EXPECT_FALSE(cache.has_thumb("c")) << b.what;
  }
}

TEST(Thumbnails, SixtyFifthItemLeavesTheFortyEightNewest) {
  t::ThumbnailCache cache;
  std::string url = dock_test::png_data_url(dock_test::png_bytes(8, 8, 0, 1, 0, 0, 0, 1));
  // The 65th item triggers the trim: 65 - 48 = 17, so item-0 to item-16 leave.
  for (int i = 0; i < 65; ++i) ASSERT_TRUE(cache.get("item-" + std::to_string(i), url));
  EXPECT_EQ(cache.thumb_count(), 48u);
  EXPECT_TRUE(cache.has_thumb("item-64"));
  EXPECT_FALSE(cache.has_thumb("item-16"));
  EXPECT_TRUE(cache.has_thumb("item-17"));
  cache.retain({"item-64"});
  EXPECT_EQ(cache.thumb_count(), 1u);
}

TEST(Thumbnails, ResizeWeighsColoursByAlpha) {
  // A transparent red half next to an opaque blue half: shrinking must not
  // bleed red into the blue.
  t::RgbaImage img;
  img.size = {4, 1};
  img.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255};
  auto out = t::resize_bilinear(img, {2, 1});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->pixels[4], 0);    // no red
  EXPECT_EQ(out->pixels[6], 255);  // the blue kept whole
  EXPECT_GT(out->pixels[7], 128);
  // The pixmap holds cairo's B, G, R, A order, premultiplied.
  auto pm = t::to_pixmap(t::RgbaImage{{200, 100, 50, 128}, {1, 1}});
  ASSERT_TRUE(pm);
  pm->flush();
  EXPECT_EQ(pm->data()[0], 25);
  EXPECT_EQ(pm->data()[1], 50);
  EXPECT_EQ(pm->data()[2], 100);
  EXPECT_EQ(pm->data()[3], 128);
}

TEST(Thumbnails, RedrawCallbackRunsWithoutTheLock) {
  t::ThumbnailCache cache;
  cache.trigger_redraw();  // nothing installed: nothing happens
  int calls = 0;
  // The first call adds 1 and installs the second callback, which adds 10, so 11. The running
  // callback must outlive its own replacement.
  cache.set_redraw([&] {
    ++calls;
    cache.set_redraw([&] { calls += 10; });  // would deadlock under the lock
  });
  cache.trigger_redraw();
  cache.trigger_redraw();
  EXPECT_EQ(calls, 11);
}

}  // namespace
