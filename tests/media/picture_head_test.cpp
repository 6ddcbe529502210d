// A picture's header checked from the first bytes of its file: what they
// refuse, the whole file would be refused for; what they cannot decide (a
// JPEG frame header past them) is left to the whole file.

#include <gtest/gtest.h>

#include <string>

#include "media/picture.h"
#include "media/vips.h"
#include "media/vips_picture.h"
#include "support/hostile_images.h"

namespace {

using media::PictureFormat;
using namespace test_support::hostile;

// `jpg` with two 64 KiB metadata segments before everything after its SOI:
// its frame header lies past the first bytes.
std::string jpeg_with_big_metadata(const std::string& jpg) {
  std::string segment = std::string("\xFF\xE2\xFF\xFF", 4) + std::string(0xFFFD, 'm');
  return jpg.substr(0, 2) + segment + segment + jpg.substr(2);
}

TEST(PictureHead, RefusesFromTheFirstBytesWhatTheWholeFileWouldFailFor) {
  ASSERT_TRUE(media::ensure_vips());
  const std::string png = encoded(40, 30, ".png");
  const std::string jpg = encoded(40, 30, ".jpg");
  const std::string big_meta = jpeg_with_big_metadata(jpg);
  const std::string trailing(200'000, '\0');
  const std::string limit = "more than the limit of 200 megapixels";
  const struct Case {
    const char* what;
    PictureFormat format;
    std::string file;
    std::string error;  // empty: left to the whole file
  } cases[] = {
      {"zeros named .png", PictureFormat::Png, trailing, "not a PNG file"},
      {"zeros named .jpg", PictureFormat::Jpeg, trailing, "not a JPEG file"},
      {"zeros named .gif", PictureFormat::Gif, trailing, "not a GIF file"},
      {"zeros named .webp", PictureFormat::Webp, trailing, "not a WebP file"},
      {"zeros named .bmp", PictureFormat::Bmp, trailing, "not a BMP file"},
      {"a JPEG named .png", PictureFormat::Png, jpg + trailing, "not a PNG file"},
      {"a PNG claiming 60000 x 60000", PictureFormat::Png, png_claiming(60000, 60000) + trailing,
       "the picture is 60000 x 60000 pixels, " + limit},
      {"a JPEG claiming 60000 x 60000", PictureFormat::Jpeg, jpeg_claiming(60000, 60000) + trailing,
       "the picture is 60000 x 60000 pixels, " + limit},
      {"a GIF claiming 65535 x 65535", PictureFormat::Gif, gif_claiming(65535, 65535) + trailing,
       "the picture is 65535 x 65535 pixels, " + limit},
      {"a JPEG segment of length 1", PictureFormat::Jpeg, std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + trailing,
       "the JPEG segment at byte 2 is invalid"},
      {"a short file cut in its header", PictureFormat::Png, png.substr(0, 20), "the PNG header is cut short"},
      {"a real PNG", PictureFormat::Png, png, ""},
      {"a real PNG with bytes after its end", PictureFormat::Png, png + trailing, ""},
      {"a JPEG whose frame header is past the first bytes", PictureFormat::Jpeg, big_meta, ""},
      {"a JPEG with nothing but its start marker and zeros", PictureFormat::Jpeg, "\xFF\xD8" + trailing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string_view head = std::string_view(c.file).substr(0, media::kPictureHeadBytes);
    auto checked = media::check_picture_head(c.format, head);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << checked.error();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), c.error);
      // The whole file fails the same way.
      auto whole = media::check_picture(c.format, c.file, media::Damage::Tolerate);
      ASSERT_FALSE(whole);
      EXPECT_EQ(whole.error(), c.error);
    }
  }
  // The JPEG whose header lies past the first bytes still opens whole.
  auto opened = media::open_picture(PictureFormat::Jpeg, big_meta, media::Damage::Refuse);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->width(), 40);
}

}  // namespace
