/*
 * Checks the helpers that turn files and raw buffers into preview pixmaps. highres_fingerprint
 * must change with a file's time or size, decode_highres must pick its reader by extension and fit
 * the result into 512 pixels, and native_to_pixmap must check a buffer before reordering it. Test
 * files go into a temporary directory, and libvips is started before it is used to write samples.
 */
#include "modules/native_dock/thumbnails/previews.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <vips/vips8>

#include "media/bmp.h"
#include "media/vips.h"
#include "support/hostile_images.h"
#include "support/scoped_env.h"

namespace {

namespace t = native_dock::thumbnails;
using native_dock::render::premultiplied_at;
using native_dock::render::Rgba8;

struct Files {
  test_support::TempDir dir{"pebblecove-highres"};
  std::string write(const std::string& name, const std::string& bytes) {
    auto p = (dir.path() / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

void set_mtime(const std::string& path, int64_t sec, long nsec) {
  timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The text is whole nanoseconds since the epoch, a dash and the byte count: 1700000000 s and
// 123456789 ns with five bytes give 1700000000123456789-5.
TEST(HighresFingerprint, NanosecondsAndSizeOfTheFileLinksLeadTo) {
  Files f;
  auto path = f.write("a.png", "12345");
  set_mtime(path, 1700000000, 123456789);
  EXPECT_EQ(t::highres_fingerprint(path), "1700000000123456789-5");
  // Past what signed 64-bit nanoseconds hold (the year 2286).
  set_mtime(path, 10000000000, 7);
  EXPECT_EQ(t::highres_fingerprint(path), "10000000000000000007-5");
  // A link gives the time and size of its target; its own would differ and miss changes to the
  // real file.
  auto link = (f.dir.path() / "link.png").string();
  std::filesystem::create_symlink(path, link);
  EXPECT_EQ(t::highres_fingerprint(link), t::highres_fingerprint(path));
  // A time before the epoch counts as 0, so no minus sign gets into the number.
  set_mtime(path, -5, 0);
  EXPECT_EQ(t::highres_fingerprint(path), "0-5");
  EXPECT_EQ(t::highres_fingerprint((f.dir.path() / "missing").string()), std::nullopt);
  std::filesystem::remove(path);
  EXPECT_EQ(t::highres_fingerprint(link), std::nullopt);  // dangling
}

std::string vips_saved(int w, int h, const char* suffix) {
  EXPECT_TRUE(media::ensure_vips());
  return test_support::hostile::encoded(w, h, suffix);
}

TEST(DecodeHighres, FitsInto512ByTheExtension) {
  Files f;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<t::Size> want;
  };
  media::RawPixels raw{std::string(size_t{40} * 30 * 3, '\x7f'), 40, 30, 3};
  std::string png = vips_saved(300, 200, ".png");
  // Larger pictures shrink by their longer side: 4000x3000 gives 3000 * 512 / 4000 = 384. Smaller
  // ones keep their size. The extension, in upper or lower case, decides the reader, so PNG bytes
  // named .jpg yield nothing, and so does a PNG cut to a third.
  const Case cases[] = {
      {"large.jpg", vips_saved(4000, 3000, ".jpg"), t::Size{512, 384}},
      {"wide.png", vips_saved(513, 100, ".png"), t::Size{512, 100}},
      {"small.PNG", png, t::Size{300, 200}},
      {"anim.apng", png, t::Size{300, 200}},
      {"photo.JFIF", vips_saved(600, 1200, ".jpg"), t::Size{256, 512}},
      {"photo.jpeg", vips_saved(64, 64, ".jpg"), t::Size{64, 64}},
      {"clip.gif", vips_saved(1024, 512, ".gif"), t::Size{512, 256}},
      {"shot.webp", vips_saved(700, 700, ".webp"), t::Size{512, 512}},
      {"scan.bmp", media::encode_bmp(raw), t::Size{40, 30}},
      {"png-named.jpg", png, std::nullopt},
      {"scan.tiff", vips_saved(64, 64, ".tif"), std::nullopt},
      {"photo.heic", png, std::nullopt},
      {"vector.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", std::nullopt},
      {"no-extension", png, std::nullopt},
      {"empty.png", "", std::nullopt},
      {"cut.png", png.substr(0, png.size() / 3), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pm = t::decode_highres(f.write(c.name, c.bytes));
    if (!c.want) {
      EXPECT_FALSE(pm);
      continue;
    }
    ASSERT_TRUE(pm);
    EXPECT_EQ((t::Size{pm->width(), pm->height()}), *c.want);
  }
  EXPECT_FALSE(t::decode_highres((f.dir.path() / "gone.png").string()));
}

TEST(DecodeHighres, KeepsPixelsOfASmallPictureAndIgnoresOrientation) {
  ASSERT_TRUE(media::ensure_vips());
  Files f;
  using vips::VImage;
  // Straight colours with some transparency, left untouched in size.
  VImage rgb = VImage::black(300, 200, VImage::option()->set("bands", 3)) + std::vector<double>{200, 100, 50};
  // Adding doubles made the pixels float, so they are cast back to bytes and tagged sRGB before
  // saving. The stored colours stay straight; the expected ones are premultiplied, 200 * 128 / 255
  // = 100.
  VImage rgba = rgb.bandjoin_const({128}).cast(VIPS_FORMAT_UCHAR).copy(
      VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  void* buf = nullptr;
  size_t len = 0;
  rgba.write_to_buffer(".png", &buf, &len);
  std::string png(static_cast<const char*>(buf), len);
  // libvips allocates the buffer with GLib and hands it over, so it is copied first and then freed
  // with g_free.
  g_free(buf);
  auto pm = t::decode_highres(f.write("half.png", png));
  ASSERT_TRUE(pm);
  EXPECT_EQ(premultiplied_at(*pm, 150, 100), (Rgba8{100, 50, 25, 128}));

  // An EXIF orientation of 6 (turn right) is not applied: still wide.
  VImage wide = VImage::black(80, 40, VImage::option()->set("bands", 3)).cast(VIPS_FORMAT_UCHAR).copy(
      VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  // Applied, the turn would swap the sides to 40x80.
  wide.set("orientation", 6);
  wide.write_to_buffer(".jpg", &buf, &len);
  std::string jpg(static_cast<const char*>(buf), len);
  g_free(buf);
  auto turned = t::decode_highres(f.write("turned.jpg", jpg));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->width(), 80u);
  EXPECT_EQ(turned->height(), 40u);
}

TEST(NativeToPixmap, RgbaBecomesCairoOrderWithItsChecks) {
  shell_preview::NativePreview red;
  red.width = 3;
  red.height = 1;
  // Input counts as premultiplied already: 128 at alpha 128 stays 128 and is not halved again. A
  // colour above its alpha does not fit such data, and that pixel becomes fully transparent.
  red.rgba = {255, 0, 0, 255, /* half-covered red */ 128, 0, 0, 128, /* colour above alpha */ 0, 90, 0, 40};
  auto pm = t::native_to_pixmap(red);
  ASSERT_TRUE(pm);
  EXPECT_EQ(premultiplied_at(*pm, 0, 0), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(premultiplied_at(*pm, 1, 0), (Rgba8{128, 0, 0, 128}));
  EXPECT_EQ(premultiplied_at(*pm, 2, 0), (Rgba8{0, 0, 0, 0}));
  pm->flush();
  EXPECT_EQ(pm->data()[2], 255);  // red sits third in memory
  EXPECT_EQ(pm->data()[0], 0);

  auto short_one = red;
  short_one.rgba.pop_back();
  EXPECT_FALSE(t::native_to_pixmap(short_one));
  auto long_one = red;
  long_one.rgba.push_back(0);
  EXPECT_FALSE(t::native_to_pixmap(long_one));
  // Zero width needs zero bytes, so the length check alone would let this through; the size itself
  // must be refused.
  shell_preview::NativePreview empty;
  empty.width = 0;
  empty.height = 4;
  EXPECT_FALSE(t::native_to_pixmap(empty));
}

}  // namespace
