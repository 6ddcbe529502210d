// Metadata stripping: the routine on files (formats, refusals, two at once,
// a failed rename) and the command through the dispatcher.

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <vips/vips8>

#include "command_fixture.h"
#include "modules/augment/metadata/strip.h"
#include "media/bmp.h"
#include "media/vips.h"
#include "modules/augment/staging/staging.h"
#include "support/hostile_images.h"

namespace command_test {
namespace {

namespace fs = std::filesystem;
using test_support::hostile::encoded;
using vips::VImage;

// A JPEG carrying Exif, an ICC profile and XMP.
std::string tagged_jpeg() {
  // The suffix option strips the encoder's own metadata, so the three segments inserted below are
  // what the tests find and expect to vanish.
  std::string jpeg = encoded(40, 30, ".jpg[strip]");
  // The explicit length 14 keeps the NUL that ends the 11-letter name, then the chunk number 1 and
  // the chunk count 1; a plain literal would stop at the NUL.
  const std::string icc_body = std::string("ICC_PROFILE\0\1\1", 14) + std::string(64, '\x42');
  const std::string xmp_body = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta>secret</x:xmpmeta>";
  auto segment = [](char marker, const std::string& body) {
    // A JPEG segment length counts its own two bytes but not the marker, and goes high byte first:
    // the ICC body of 14 + 64 = 78 bytes gives 80, written as 00 50.
    const size_t len = body.size() + 2;
    return std::string("\xff", 1) + marker + char(len >> 8) + char(len & 0xff) + body;
  };
  // Offset 2 is just behind the start-of-image marker, where application segments belong; anywhere
  // later could split an existing segment.
  jpeg.insert(2, test_support::hostile::exif_app1() + segment('\xe2', icc_body) + segment('\xe1', xmp_body));
  return jpeg;
}

// Decoded while the bytes are alive: a buffer's image reads them lazily.
VImage load(const std::string& bytes) { return VImage::new_from_buffer(bytes.data(), bytes.size(), "").copy_memory(); }

// Each test works in its own new folder under the staging root, so a listing of that folder shows
// exactly what a strip left behind, temporary files included.
class Metadata : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    media::ensure_vips();
    folder = augment::staging::get_staging_root() / common::uuid_v4();
    fs::create_directories(folder);
  }
  fs::path put(const std::string& name, const std::string& bytes) {
    write_file(folder / name, bytes);
    return folder / name;
  }
  fs::path folder;
};

TEST_F(Metadata, AJpegLosesItsExifIccAndXmpAndTheItemItsOldSize) {
  const std::string before = tagged_jpeg();
  // Proves that the tags can be read beforehand; otherwise the searches below would also pass for
  // an image that never had any. A missing field has type 0.
  ASSERT_NE(load(before).get_typeof("icc-profile-data"), 0u);
  // The capital extension is deliberate: the format has to be recognised from ".JPG" as well.
  const fs::path path = put("Photo.JPG", before);
  const std::string id = push("Photo.JPG", std::nullopt, path.string());

  EXPECT_EQ(text_of("strip_metadata_from_stash_item", {{"id", id}}), "null");
  const std::string after = read_file(path);
  // The raw bytes are searched rather than the decoder's fields, so a remnant in any segment is
  // found, including the XMP text itself.
  for (const char* tag : {"Exif", "ICC_PROFILE", "http://ns.adobe.com/xap", "secret"}) {
    EXPECT_EQ(after.find(tag), std::string::npos) << tag;
  }
  EXPECT_EQ(load(after).width(), 40);
  // The loader is picked from the content, so this shows that the file is still a JPEG and not
  // another format under the old name.
  EXPECT_EQ(load(after).get_string("vips-loader"), std::string("jpegload_buffer"));
  // The strip makes the file smaller, so the stash item has to take over the new size.
  EXPECT_EQ(state->stash->get_item(id)->size_bytes, after.size());
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"Photo.JPG"})) << "no temporary file stays";
  EXPECT_EQ(take_event_names(), (std::vector<std::string>{"stash-changed", "dock-notify", "notification-added"}));

  EXPECT_EQ(text_of("strip_metadata_from_stash_item", {{"id", "nope"}}), "error: no such stash item");
  const std::string bare = push("x.png", std::nullopt, std::nullopt);
  EXPECT_EQ(text_of("strip_metadata_from_stash_item", {{"id", bare}}), "error: stash item has no staged file");
  // Takes the item's busy mark, as a running conversion would. Nothing here gives it back, so this
  // check has to be the last one for the item.
  ASSERT_TRUE(state->stash->try_mark_converting(id));
  EXPECT_EQ(text_of("strip_metadata_from_stash_item", {{"id", id}}), "error: \"Photo.JPG\" is already being worked on");
}

TEST_F(Metadata, TheNoticeNamesTheItem) {
  const std::string id = push("Photo.JPG", std::nullopt, put("Photo.JPG", tagged_jpeg()).string());
  ASSERT_EQ(text_of("strip_metadata_from_stash_item", {{"id", id}}), "null");
  ASSERT_EQ(payloads("dock-notify").size(), 1u);
  // The dumped text is compared, so the order of the keys counts too: kind, title, message.
  EXPECT_EQ(payloads("dock-notify")[0].dump(),
            ordered_json({{"kind", "info"}, {"title", "Cleaned \"Photo.JPG\""}, {"message", "Removed embedded metadata."}})
                .dump());
}

TEST_F(Metadata, RefusalsLeaveTheFileAsItWas) {
  // A valid PNG stored below as image.jpg: it is refused although it could be decoded, because its
  // content does not match its extension.
  const std::string png = encoded(8, 8, ".png");
  struct Case {
    const char* name;
    std::string bytes;
    const char* error_prefix;
  };
  for (const Case& c : {Case{"scan.tiff", "II*\0", "metadata strip not supported for .tiff"},
                        Case{"photo.heic", "....", "metadata strip not supported for .heic"},
                        Case{"README", "read me", "metadata strip not supported for ."},
                        Case{"image.jpg", png, "decode failed: "}}) {
    const fs::path path = put(c.name, c.bytes);
    auto result = augment::metadata::strip_image_metadata(path.string());
    ASSERT_FALSE(result.ok()) << c.name;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(result.error().rfind(c.error_prefix, 0), 0u) << result.error();
    // The decoder's own words follow this prefix and are not fixed here; the other refusals are
    // compared whole. A name without an extension, such as README, ends in a bare dot.
    if (std::string(c.error_prefix) != "decode failed: ") {
      EXPECT_EQ(result.error(), c.error_prefix);
    }
    EXPECT_EQ(read_file(path), c.bytes);
  }
  // One file for each of the four cases; a fifth entry would be a leftover.
  EXPECT_EQ(entries(folder).size(), 4u) << "no temporary file stays";
}

TEST_F(Metadata, EachFormatIsWrittenInItsOwn) {
  // An animated GIF keeps its first frame only.
  VImage black = VImage::black(8, 6, VImage::option()->set("bands", 3));
  // A red 8x6 frame is stacked on a blue one, giving 8x12. Adding constants yields floating point,
  // hence the cast back to bytes, and the copy marks the three bands as sRGB.
  VImage frames = (black + std::vector<double>{255, 0, 0})
                      .join(black + std::vector<double>{0, 0, 255}, VIPS_DIRECTION_VERTICAL)
                      .cast(VIPS_FORMAT_UCHAR)
                      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  // Tells the GIF saver to cut the 12 rows into pages of 6, which makes two frames.
  frames.set("page-height", 6);
  void* buf = nullptr;
  size_t len = 0;
  frames.write_to_buffer(".gif", &buf, &len);
  const fs::path gif = put("anim.gif", std::string(static_cast<const char*>(buf), len));
  // The buffer comes from GLib's allocator and must go back to it; the string passed to put
  // already holds its own copy.
  g_free(buf);
  auto size = augment::metadata::strip_image_metadata(gif.string());
  ASSERT_TRUE(size.ok()) << size.error();
  VImage first = load(read_file(gif));
  // Height 6 instead of 12, one page and a red pixel together show that the first frame was kept,
  // not the second and not both stacked.
  EXPECT_EQ(first.height(), 6);
  EXPECT_EQ(first.get_int("n-pages"), 1);
  const auto px = first.getpoint(4, 3);
  // A bound instead of exactly 255 leaves room for rounding in the GIF palette.
  EXPECT_GT(px[0], 200);

  // A lossy WebP comes back lossless.
  const fs::path webp = put("pic.webp", encoded(24, 24, ".webp[Q=50]"));
  // VP8L is the chunk name of lossless WebP data. Its absence is checked first, so that finding it
  // afterwards proves the change.
  ASSERT_EQ(read_file(webp).find("VP8L"), std::string::npos);
  ASSERT_TRUE(augment::metadata::strip_image_metadata(webp.string()).ok());
  EXPECT_NE(read_file(webp).find("VP8L"), std::string::npos);

  for (const char* name : {"p.png", "b.bmp"}) {
    // The BMP comes from the project's own encoder: 10 x 7 pixels of 3 bytes, 210 in all. The
    // lambda is called on the spot.
    const fs::path path = put(name, std::string(name) == "p.png" ? encoded(10, 7, ".png") : [] {
      media::RawPixels raw{std::string(10 * 7 * 3, '\x40'), 10, 7, 3};
      return media::encode_bmp(raw);
    }());
    auto written = augment::metadata::strip_image_metadata(path.string());
    ASSERT_TRUE(written.ok()) << name << ": " << written.error();
    // The routine answers with the number of bytes written, which has to match the file on disk.
    EXPECT_EQ(*written, fs::file_size(path));
    // The first two bytes identify the format, so a PNG must stay a PNG and a BMP a BMP.
    EXPECT_EQ(read_file(path).substr(0, 2), std::string(name) == "p.png" ? "\x89P" : "BM");
  }
}

TEST_F(Metadata, TwoStripsOfOneFileAtOnceLeaveAValidImage) {
  const fs::path path = put("Photo.jpg", tagged_jpeg());
  std::vector<std::thread> threads;
  // Four threads strip the same path. Their single results are dropped because only the end state
  // matters: one whole image and no temporary file. The path is captured by reference, so the
  // threads are joined before it goes away.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { (void)augment::metadata::strip_image_metadata(path.string()); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(load(read_file(path)).width(), 40);
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"Photo.jpg"}));
}

TEST_F(Metadata, AFailedRenameLeavesNoTemporaryFile) {
  const fs::path path = put("locked.png", encoded(6, 6, ".png"));
  // An immutable file cannot be replaced although its folder stays writable, so the work succeeds
  // up to the final rename. Setting the flag needs privileges and a file system that supports it,
  // hence the skip.
  const std::string lock = "chattr +i '" + path.string() + "' 2>/dev/null";
  if (std::system(lock.c_str()) != 0) GTEST_SKIP() << "the file system cannot make a file immutable here";
  // The result is only stored here and checked after the flag is lifted; a failed assertion before
  // that would leave a file that cannot be deleted.
  auto result = augment::metadata::strip_image_metadata(path.string());
  (void)std::system(("chattr -i '" + path.string() + "'").c_str());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("rename: ", 0), 0u) << result.error();
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"locked.png"}));
}

}  // namespace
}  // namespace command_test
