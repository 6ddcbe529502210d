/*
 * Tests image conversion by making small pictures with libvips, writing them to the work folder,
 * converting them and decoding the staged result. The checks cover size fitting, alpha, sample
 * depth, metadata, animation, error texts and the shared memory budget. Pictures are generated so
 * that the expected pixel values can be worked out from their coordinates. The budget is shared by
 * the whole process, so the test that takes all of it has to give it back before the waiting
 * conversion can end.
 */
#include "modules/augment/convert/image/convert.h"

#include <thread>

#include <gtest/gtest.h>

#include "common/base64.h"
#include "modules/augment/test_env.h"
#include "media/bmp.h"
#include "media/vips.h"
#include "support/eventually.h"
#include "support/hostile_images.h"

namespace augment::image {
namespace {

namespace stdfs = std::filesystem;
using vips::VImage;

class ImageConvertTest : public testing::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    // libvips has to be started before the first VImage call, and the helpers below already make
    // some.
    media::ensure_vips();
  }

  static stash::StashItem item() {
    stash::StashItem it;
    // Fixed values that a conversion must carry over, apart from the name, which is expected to
    // follow the source path.
    it.id = "0b7f3f5e-9c1a-4b7e-8f00-2a1b3c4d5e6f";
    it.name = "whatever";
    it.selected = true;
    it.staged_at = 7;
    return it;
  }

  // w x h with red rising along x and the given alpha (-1: falling along x).
  static VImage gradient(int w, int h, int alpha) {
    VImage x = VImage::xyz(w, h).extract_band(0);
    // Scales the column number so that the last column reaches 255: for w = 40, column 39 gives 39
    // * 255 / 39. The max keeps a one-pixel width from dividing by zero.
    VImage r = (x * (255.0 / std::max(1, w - 1)));
    // Multiplying x by zero gives a constant band of the right size, to which the wanted value is
    // added. With -1 the alpha mirrors the red, 255 at the left and 0 at the right.
    VImage a = alpha < 0 ? (r * -1 + 255) : (x * 0 + alpha);
    VImage img = VImage::bandjoin({r, x * 0, x * 0 + 100, a}).cast(VIPS_FORMAT_UCHAR);
    // The tag makes savers read the bands as red, green, blue and alpha; the arithmetic above does
    // not set it.
    return img.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  }

  static std::string save(const VImage& img, const char* suffix, vips::VOption* options = nullptr) {
    void* buf = nullptr;
    size_t len = 0;
    img.write_to_buffer(suffix, &buf, &len, options);
    std::string out(static_cast<char*>(buf), len);
    // The buffer was allocated by libvips with GLib, so it is copied into the string and then
    // released with g_free.
    g_free(buf);
    return out;
  }

  static VImage load(const std::string& bytes) {
    // An image opened from a buffer reads its pixels lazily from the caller's bytes. Callers often
    // pass a temporary string, so the pixels are copied into memory before that string is gone.
    return VImage::new_from_buffer(bytes, "").copy_memory();
  }

  stash::StashItem ok(const stdfs::path& src, ImageFormat format, uint8_t quality = 85,
                      std::optional<uint32_t> max = std::nullopt) {
    auto result = convert(item(), src, format, quality, max, staging());
    EXPECT_TRUE(result) << result.error().to_string();
    return result ? *result : stash::StashItem{};
  }
};

TEST(ImageSizes, FitAndPreviewRounding) {
  // The longest side becomes the limit and the other follows: 3000 * 1000 / 4000 = 750. A limit of
  // 0, no limit, or one that the picture already meets leaves the size alone.
  EXPECT_EQ(fit_size(4000, 3000, 1000), (Size{1000, 750}));
  EXPECT_EQ(fit_size(4000, 3000, 4000), (Size{4000, 3000}));
  EXPECT_EQ(fit_size(4000, 3000, 0), (Size{4000, 3000}));
  EXPECT_EQ(fit_size(4000, 3000, std::nullopt), (Size{4000, 3000}));
  // 4 * 100 / 1000 is 0.4, which would round to nothing; a side is never made smaller than 1.
  EXPECT_EQ(fit_size(1000, 4, 100), (Size{100, 1}));
  EXPECT_EQ(fit_size(3, 2, 2), (Size{2, 1}));
  // The preview has a longest side of 256 and, unlike fitting, also enlarges. 10 * 256 / 1000 =
  // 2.56 gives 3, so sides are rounded and not cut.
  EXPECT_EQ(preview_size(40, 20), (Size{256, 128}));
  EXPECT_EQ(preview_size(1000, 10), (Size{256, 3}));
}

TEST_F(ImageConvertTest, AlphaPngToJpegWebpAndPreview) {
  write(work("shot.png"), save(gradient(40, 20, -1), ".png"));
  const stash::StashItem jpg = ok(work("shot.png"), ImageFormat::Jpeg, 90);
  EXPECT_EQ(jpg.name, "shot.jpg");
  EXPECT_EQ(jpg.id, item().id);
  EXPECT_EQ(jpg.kind, stash::StashItemKind::Image);
  EXPECT_EQ(jpg.mime_type, "image/jpeg");
  EXPECT_TRUE(jpg.selected);
  EXPECT_EQ(jpg.staged_at, 7u);
  EXPECT_EQ(jpg.path, std::nullopt);
  EXPECT_EQ(jpg.size_bytes, stdfs::file_size(*jpg.staged_path));
  VImage out = load(read(*jpg.staged_path));
  EXPECT_EQ(out.bands(), 3);
  EXPECT_EQ(out.width(), 40);
  // Transparent pixels keep their stored colour: no blending on white.
  EXPECT_NEAR(out.getpoint(39, 10)[0], 255, 8);
  EXPECT_NEAR(out.getpoint(0, 10)[2], 100, 8);

  // The preview is made before JPEG encoding, so it is still transparent.
  ASSERT_TRUE(jpg.preview);
  const std::string prefix = "data:image/png;base64,";
  ASSERT_EQ(jpg.preview->rfind(prefix, 0), 0u);
  VImage preview = load(*common::base64_decode(jpg.preview->substr(prefix.size())));
  EXPECT_EQ(preview.width(), 256);
  EXPECT_EQ(preview.height(), 128);
  EXPECT_EQ(preview.bands(), 4);
  // Alpha falls from left to right in the source, so the right edge of the preview is clear and
  // the left edge solid.
  EXPECT_EQ(preview.getpoint(255, 50)[3], 0);
  EXPECT_EQ(preview.getpoint(0, 50)[3], 255);

  const stash::StashItem w10 = ok(work("shot.png"), ImageFormat::Webp, 10);
  const stash::StashItem w95 = ok(work("shot.png"), ImageFormat::Webp, 95);
  // The quality does not change the WebP bytes: 10 and 95 give the same file. The paths still
  // differ, since two conversions of one source must not share a target.
  EXPECT_EQ(read(*w10.staged_path), read(*w95.staged_path));
  EXPECT_NE(w10.staged_path, w95.staged_path);
  EXPECT_EQ(w10.mime_type, "image/webp");
}

TEST_F(ImageConvertTest, SixteenBitPngKeepsDepthUnlessResized) {
  // 257 maps the 8-bit range exactly onto 16 bits: 255 * 257 = 65535.
  VImage deep = (gradient(3, 2, 255).cast(VIPS_FORMAT_USHORT) * 257).cast(VIPS_FORMAT_USHORT);
  deep = deep.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  write(work("deep.png"), save(deep, ".png"));
  // Checks the source itself first; if it had been saved with 8 bits, the checks on the result
  // would mean nothing.
  EXPECT_EQ(load(read(work("deep.png"))).format(), VIPS_FORMAT_USHORT);

  // The limit equals the longest side, so no resize takes place and the 16 bits survive.
  const stash::StashItem same = ok(work("deep.png"), ImageFormat::Png, 85, 3);
  VImage kept = load(read(*same.staged_path));
  EXPECT_EQ(kept.format(), VIPS_FORMAT_USHORT);
  EXPECT_EQ(kept.width(), 3);

  // 3 x 2 with a limit of 2 gives 2 x 1, and the resize goes through 8 bits.
  const stash::StashItem small = ok(work("deep.png"), ImageFormat::Png, 85, 2);
  VImage shrunk = load(read(*small.staged_path));
  EXPECT_EQ(shrunk.format(), VIPS_FORMAT_UCHAR);
  EXPECT_EQ(shrunk.width(), 2);
  EXPECT_EQ(shrunk.height(), 1);
  EXPECT_EQ(shrunk.bands(), 4);

  const stash::StashItem gif = ok(work("deep.png"), ImageFormat::Gif);
  EXPECT_EQ(gif.name, "deep.gif");
  EXPECT_EQ(load(read(*gif.staged_path)).width(), 3);
}

TEST_F(ImageConvertTest, OpaquePicturesAreFilteredWithoutAnAlphaBand) {
  // Fitted without the alpha round trip, 8 bits all the way: the result
  // keeps three bands and stays within a level or two of filtering in float
  // with alpha multiplied in.
  VImage xy = VImage::xyz(400, 300);
  // The fixed seed makes the same noise on each run, so the tolerance below is tested against one
  // known picture.
  VImage noise = VImage::gaussnoise(400, 300, VImage::option()->set("sigma", 30.0)->set("seed", 3));
  VImage rgb = VImage::bandjoin({xy[0] * 0.6 + noise, xy[1] * 0.8, noise * 0.5 + 64}).gaussblur(1.5).cast(VIPS_FORMAT_UCHAR);
  rgb = rgb.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  write(work("photo.png"), save(rgb, ".png"));
  // 400 x 300 with a limit of 100 gives 100 x 75, a factor of exactly 4 on both axes, which the
  // reference uses too.
  VImage out = load(read(*ok(work("photo.png"), ImageFormat::Png, 85, 100).staged_path));
  EXPECT_EQ(out.bands(), 3);
  ASSERT_EQ(out.width(), 100);
  ASSERT_EQ(out.height(), 75);
  // A lambda and not a shared variable, because a libvips call takes ownership of its options and
  // deletes them.
  auto lanczos3 = [] { return VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3); };
  // The reference takes the long way: add an opaque alpha, multiply it in, shrink in float, divide
  // it out, then round and drop the alpha band.
  VImage ref = rgb.bandjoin_const({255}).premultiply().reduceh(4.0, lanczos3()).reducev(4.0, lanczos3());
  ref = ref.unpremultiply().rint().cast(VIPS_FORMAT_UCHAR).extract_band(0, VImage::option()->set("n", 3));
  EXPECT_LE((out.cast(VIPS_FORMAT_INT) - ref.cast(VIPS_FORMAT_INT)).abs().max(), 2.0);
}

TEST_F(ImageConvertTest, JpegMetadataIsDroppedAndOrientationNotApplied) {
  std::string jpeg = save(gradient(40, 20, 255).extract_band(0, VImage::option()->set("n", 3)), ".jpg",
                          VImage::option()->set("strip", true));
  // Offset 2 is right behind the two-byte start marker of the JPEG, where an APP1 segment belongs.
  jpeg.insert(2, test_support::hostile::exif_app1());
  write(work("photo.jpeg"), jpeg);
  VImage src = load(jpeg);
  // The source must really carry the orientation and the GPS tag, or their absence from the
  // results would prove nothing.
  ASSERT_EQ(src.get_int("orientation"), 6);
  ASSERT_NE(src.get_typeof("exif-ifd3-GPSLatitudeRef"), 0u);

  for (ImageFormat f : {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Webp}) {
    const stash::StashItem out = ok(work("photo.jpeg"), f);
    const std::string bytes = read(*out.staged_path);
    EXPECT_EQ(bytes.find("Exif"), std::string::npos) << out.name;
    VImage back = load(bytes);
    // Orientation 6 stands for a quarter turn. Applying it would swap the sides and give a width
    // of 20.
    EXPECT_EQ(back.width(), 40) << out.name;
    EXPECT_EQ(back.get_typeof("exif-ifd3-GPSLatitudeRef"), 0u);
  }
  EXPECT_EQ(ok(work("photo.jpeg"), ImageFormat::Jpeg).name, "photo.jpg");

  // Quality is clamped into 1..100.
  EXPECT_EQ(read(*ok(work("photo.jpeg"), ImageFormat::Jpeg, 0).staged_path),
            read(*ok(work("photo.jpeg"), ImageFormat::Jpeg, 1).staged_path));
  EXPECT_EQ(read(*ok(work("photo.jpeg"), ImageFormat::Jpeg, 250).staged_path),
            read(*ok(work("photo.jpeg"), ImageFormat::Jpeg, 100).staged_path));
}

TEST_F(ImageConvertTest, AnimatedGifGivesItsFirstFrame) {
  VImage black = VImage::black(8, 6, VImage::option()->set("bands", 3));
  VImage red = black + std::vector<double>{255, 0, 0};
  VImage blue = black + std::vector<double>{0, 0, 255};
  VImage strip = red.join(blue, VIPS_DIRECTION_VERTICAL).cast(VIPS_FORMAT_UCHAR);
  strip = strip.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  // libvips holds an animation as one tall strip. With a page height of 6, the 8 x 12 strip is
  // saved as two frames, red and then blue.
  strip.set("page-height", 6);
  write(work("anim.gif"), save(strip, ".gif"));
  const stash::StashItem out = ok(work("anim.gif"), ImageFormat::Png);
  VImage frame = load(read(*out.staged_path));
  EXPECT_EQ(frame.height(), 6);
  // Red high and blue low means the first frame was taken; the height of 6 rules out the whole
  // strip.
  EXPECT_GT(frame.getpoint(4, 3)[0], 200);
  EXPECT_LT(frame.getpoint(4, 3)[2], 50);
}

TEST_F(ImageConvertTest, BmpDecodesAndFitsIntoTheLongestSide) {
  media::RawPixels raw{std::string(), 1000, 4, 3};
  for (int i = 0; i < 1000 * 4; ++i) raw.bytes += std::string("\x10\x80\xf0", 3);
  write(work("scan.bmp"), media::encode_bmp(raw));
  // 1000 x 4 with a limit of 100 would be 100 x 0.4, and the height is raised to 1. The picture is
  // one flat colour, so filtering must not shift it by more than a level.
  const stash::StashItem out = ok(work("scan.bmp"), ImageFormat::Png, 85, 100);
  VImage img = load(read(*out.staged_path));
  EXPECT_EQ(img.width(), 100);
  EXPECT_EQ(img.height(), 1);
  const auto px = img.getpoint(50, 0);
  EXPECT_NEAR(px[0], 0x10, 1);
  EXPECT_NEAR(px[1], 0x80, 1);
  EXPECT_NEAR(px[2], 0xf0, 1);
  // The BMP had three bands; the result has a fourth one that is fully opaque.
  EXPECT_EQ(px[3], 255);
}

TEST_F(ImageConvertTest, FailuresCreateNothing) {
  write(work("scan.tiff"), save(gradient(4, 4, 255), ".tif"));
  // JPEG bytes under a .png name. The extension picks the decoder, so this must fail and not be
  // decoded as JPEG.
  write(work("picture.png"), save(gradient(4, 4, 255).extract_band(0, VImage::option()->set("n", 3)), ".jpg"));
  write(work("noext"), save(gradient(4, 4, 255), ".png"));
  struct Case { const char* name; std::string prefix; };
  // "noext" holds a valid PNG, which shows that the content is not used to guess a format. The
  // empty name makes the path the work folder itself.
  const Case cases[] = {
      {"missing.png", "image processing error: No such file or directory (os error 2)"},
      {"scan.tiff", "image processing error: the image format \"tiff\" is not supported"},
      {"noext", "image processing error: the image format could not be determined"},
      {"picture.png", "image processing error: not a PNG file"},
      {"", "image processing error: Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    auto result = convert(item(), work(c.name), ImageFormat::Png, 85, std::nullopt, staging());
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().to_string().rfind(c.prefix, 0), 0u) << result.error().to_string();
  }
  EXPECT_EQ(staged_folders(), 0u);
}

// Every size the fitting rules give is made, however strong the shrink on
// one axis (the reducer alone takes at most about 333 times; 6000 x 4000
// to 16 px is in the hostile-file table).
TEST_F(ImageConvertTest, StrongShrinksGiveTheExactSize) {
  using test_support::hostile::encoded;
  struct Case {
    int w, h;
    uint32_t max;
    int out_w, out_h;
  } cases[] = {
      {100, 20000, 60, 1, 60},
      {30000, 2, 40, 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " to " << c.max);
    write(work("big.png"), encoded(c.w, c.h, ".png"));
    const stash::StashItem out = ok(work("big.png"), ImageFormat::Png, 85, c.max);
    const VImage img = load(read(*out.staged_path));
    EXPECT_EQ(img.width(), c.out_w);
    EXPECT_EQ(img.height(), c.out_h);
  }
}

TEST_F(ImageConvertTest, ConcurrentConversionsEachGetTheirOwnFolder) {
  write(work("archive.tar.png"), save(gradient(300, 200, 128), ".png"));
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them.
  std::vector<stash::StashItem> results(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      // One source, two formats and the same staging root: four conversions of each format would
      // collide on the file name if they shared a folder.
      results[i] = *convert(item(), work("archive.tar.png"), i % 2 ? ImageFormat::Webp : ImageFormat::Jpeg, 80, 150,
                            staging());
    });
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    EXPECT_TRUE(r.name == "archive.tar.jpg" || r.name == "archive.tar.webp") << r.name;
    // 300 x 200 with a limit of 150 gives 150 x 100.
    EXPECT_EQ(load(read(*r.staged_path)).width(), 150);
  }
  EXPECT_EQ(staged_folders(), 8u);
}

// Waiting for memory holds nothing of the file: it is read again once the
// conversion is admitted, and what it holds then is converted.
TEST_F(ImageConvertTest, AWaitingConversionReadsItsFileWhenAdmitted) {
  write(work("photo.png"), save(gradient(40, 20, 255), ".png"));
  // Takes the entire budget, so that the conversion started next has to wait.
  MemoryBudget::Lease held = conversion_budget().admit(conversion_budget().capacity());
  std::optional<common::Result<stash::StashItem, AugmentError>> result;
  std::thread waiting([&] { result = convert(item(), work("photo.png"), ImageFormat::Jpeg, 80, 32, staging()); });
  // The file may be replaced only once the conversion is queued; earlier, it might not have looked
  // at the first picture yet.
  EXPECT_TRUE(test_support::eventually([] { return conversion_budget().waiting() == 1; }));
  write(work("photo.png"), save(gradient(20, 64, 255), ".png"));
  held.release();
  waiting.join();
  ASSERT_TRUE(*result) << (*result).error().to_string();
  const VImage out = load(read(*(*result)->staged_path));
  // The new 20 x 64 picture fits into 32 as 10 x 32. The first one, 40 x 20, would have given 32 x
  // 16.
  EXPECT_EQ(out.width(), 10);
  EXPECT_EQ(out.height(), 32);
}

TEST(ConversionBudget, IsAQuarterOfTheAvailableMemoryWithinItsBounds) {
  struct Case {
    const char* meminfo;
    uint64_t budget;
  };
  // The first case gives 8000000 * 1024 / 4 = 2048000000 bytes, taken from MemAvailable and not
  // from MemTotal. A quarter of 100000 kB is 25600000 bytes and is raised to the floor. A number
  // too long for 64 bits, a word or a missing line also give the floor, whereas a huge number that
  // can be read gives the cap.
  const Case cases[] = {
      {"MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    8000000 kB\n", uint64_t{8000000} * 1024 / 4},
      {"MemAvailable: 100000 kB\n", kConversionBudgetFloorBytes},
      {"MemAvailable: 999999999999999 kB\n", kConversionBudgetCapBytes},
      {"MemAvailable: 99999999999999999999999 kB\n", kConversionBudgetFloorBytes},
      {"MemAvailable: lots\n", kConversionBudgetFloorBytes},
      {"MemFree: 8000000 kB\n", kConversionBudgetFloorBytes},
      {"", kConversionBudgetFloorBytes},
  };
  for (const Case& c : cases) EXPECT_EQ(conversion_budget_bytes(c.meminfo), c.budget) << c.meminfo;
  // The real budget depends on the machine running the test, so only its bounds can be checked.
  EXPECT_GE(conversion_budget().capacity(), kConversionBudgetFloorBytes);
  EXPECT_LE(conversion_budget().capacity(), kConversionBudgetCapBytes);
}

}  // namespace
}  // namespace augment::image
