// Reading staged files for the quick preview through the dispatcher: the
// containment check, the text cap and the preview data URL.

#include <filesystem>

#include <fmt/format.h>
#include <vips/vips8>

#include "command_fixture.h"
#include "common/base64.h"
#include "commands/preview_read.h"
#include "media/vips.h"
#include "modules/augment/staging/staging.h"
#include "support/pdf_builder.h"

namespace command_test {
namespace {

namespace fs = std::filesystem;
// 5 x 1,048,576 = 5,242,880 bytes, the most that is read whatever the caller asks for.
constexpr size_t kCap = 5u << 20;

class PreviewRead : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    folder = augment::staging::get_staging_root() / common::uuid_v4();
    fs::create_directories(folder);
  }
  std::string put(const std::string& name, const std::string& bytes) {
    write_file(folder / name, bytes);
    return (folder / name).string();
  }
  // The default request of 10 MiB lies above the cap, so in tests that do not set it the cap is
  // the limit.
  std::string read(const std::string& path, json max_bytes = 10u << 20) {
    return text_of("read_stash_text", {{"path", path}, {"maxBytes", max_bytes}});
  }
  // The answered text, or "error: ...".
  std::string text(const std::string& path, json max_bytes = 10u << 20) {
    // Takes the string out of the answer instead of its JSON form, so lengths and bytes can be
    // compared without quotes and escapes.
    auto a = call("read_stash_text", {{"path", path}, {"maxBytes", max_bytes}});
    return a ? a->get<std::string>() : "error: " + a.error();
  }
  fs::path folder;
};

TEST_F(PreviewRead, TextIsCappedAtFiveMebibytesWithOneRead) {
  // 6 MiB is cut to the cap although 10 were asked for; the 4 MiB file below fits and comes back
  // whole.
  EXPECT_EQ(text(put("big.txt", std::string(6u << 20, 'a'))).size(), kCap);
  EXPECT_EQ(text(put("mid.txt", std::string(4u << 20, 'b'))).size(), 4u << 20);

  // Exactly the cap is read whole and strictly; one byte more is cut and mended.
  std::string exact(kCap, 'c');
  // The byte FF never occurs in valid UTF-8, so it tells the strict reading from the mending one.
  exact[10] = '\xff';
  EXPECT_EQ(text(put("exact.txt", exact)), "error: read: stream did not contain valid UTF-8");
  // With one byte more the text is cut back to the cap, and the bad byte is replaced instead of
  // refused. One byte becomes three, so the length is the cap plus 2.
  const std::string longer = text(put("longer.txt", exact + "d"));
  EXPECT_EQ(longer.size(), kCap + 2) << "U+FFFD is three bytes";
  EXPECT_EQ(longer.substr(10, 3), "\xef\xbf\xbd");

  // A limit of 0 is valid and gives an empty text, whether or not the file has content.
  for (const std::string& content : {std::string(), std::string("non-empty")}) {
    EXPECT_EQ(text(put("any.txt", content), 0), "");
  }
  // The é takes two bytes, so a limit of 2 keeps the h and the first half of it, which turns into
  // one U+FFFD.
  EXPECT_EQ(text(put("small.txt", "héllo"), 2), "h\xef\xbf\xbd") << "a character cut at the end";
}

TEST_F(PreviewRead, OnlyPathsInsideTheStagingRootAreRead) {
  const fs::path root = augment::staging::get_staging_root();
  write_file(dir() / "outside.txt", "secret");
  // The link lies inside the staging folder but leads out of it, so comparing the path as written
  // would accept it.
  fs::create_symlink(dir() / "outside.txt", folder / "link.txt");
  // This folder's path starts with the text of the root's path without lying inside it.
  const std::string sibling = root.string() + "-sibling";
  fs::create_directories(sibling);
  write_file(fs::path(sibling) / "x.txt", "x");

  // Built from the root with enough ".." steps to reach the outside file; the assertion below
  // makes sure they are still in the text.
  const std::string climbing = (root / fs::relative(dir() / "outside.txt", root)).string();
  ASSERT_NE(climbing.find(".."), std::string::npos);
  for (const std::string& path : {(dir() / "outside.txt").string(), climbing,
                                  (folder / "link.txt").string(), sibling + "/x.txt"}) {
    EXPECT_EQ(read(path), "error: path outside staging root") << path;
  }
  EXPECT_EQ(read((dir() / "missing" / ".." / "outside.txt").string()).rfind("error: path canonicalize: ", 0), 0u)
      << "a missing path fails before the root is compared";
  EXPECT_EQ(read((folder / "missing.txt").string()),
            "error: path canonicalize: No such file or directory (os error 2)");
  EXPECT_EQ(read(root.string()).rfind("error: read: ", 0), 0u) << "the root passes, then reads as a folder";
  // Repeated with a small limit, so that a folder fails in the capped reading as well as in the
  // whole one.
  EXPECT_EQ(read(root.string(), 16).rfind("error: read: ", 0), 0u);
  // It stands beside the staging root, not in it, so it is removed here.
  fs::remove_all(sibling);

  // A negative limit is refused as an argument before the file is read.
  EXPECT_EQ(text_of("read_stash_text", {{"path", put("a.txt", "a")}, {"maxBytes", -1}}).rfind("error: invalid args `maxBytes`", 0), 0u);
}

// The PNG of a data URL, decoded.
vips::VImage decode_data_url(const std::string& url) {
  const std::string prefix = "data:image/png;base64,";
  EXPECT_EQ(url.rfind(prefix, 0), 0u);
  const auto png = common::base64_decode(url.substr(prefix.size()));
  EXPECT_TRUE(png);
  // The pixels are copied out before returning because the decoded bytes belong to this function
  // and the image would otherwise still refer to them.
  return vips::VImage::new_from_buffer(png->data(), png->size(), "").copy_memory();
}

TEST_F(PreviewRead, PreviewsAreClampedAndTurnedBackToStraightAlpha) {
  test_support::PdfBuilder pdf;
  pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>");
  // Red fills the whole page, 595 by 842 points, so the preview has content up to its edges.
  pdf.stream(4, "", "1 0 0 rg 0 0 595 842 re f");
  const std::string page = put("page.pdf", pdf.build());
  struct Case {
    uint32_t asked;
    int width, height;
  };
  // The longer side is held between 64 and 1024. Asking for 0 gives a height of 64 and a width of
  // 595 x 64 / 842 = 45.2, so 45; asking for 5000 gives 1024 and 723.6, so 724.
  for (const Case& c : {Case{0, 45, 64}, Case{5000, 724, 1024}}) {
    auto url = call("get_native_preview_data_uri", {{"path", page}, {"targetPx", c.asked}});
    ASSERT_TRUE(url.ok()) << url.error();
    const vips::VImage img = decode_data_url(url->get<std::string>());
    EXPECT_EQ(img.width(), c.width) << c.asked;
    EXPECT_EQ(img.height(), c.height) << c.asked;
  }
  EXPECT_EQ(text_of("get_native_preview_data_uri", {{"path", (dir() / "x").string()}, {"targetPx", 64}})
                .rfind("error: path canonicalize: ", 0),
            0u);

  // Half-transparent red, premultiplied, comes back as straight red; clear
  // pixels as zeros.
  media::ensure_vips();
  // Two RGBA pixels. In the first, 128 x 255 / 128 brings red back to 255. The second has alpha 0,
  // so its 7, 9 and 3 cannot be divided back and become zeros.
  shell_preview::NativePreview half{{128, 0, 0, 128, 7, 9, 3, 0}, 2, 1};
  auto url = commands::preview_png_data_url(half);
  ASSERT_TRUE(url.ok()) << url.error();
  const vips::VImage img = decode_data_url(*url);
  EXPECT_EQ(img.getpoint(0, 0), (std::vector<double>{255, 0, 0, 128}));
  EXPECT_EQ(img.getpoint(1, 0), (std::vector<double>{0, 0, 0, 0}));
  // One pixel needs four bytes and only three are there, so the size is refused before encoding.
  shell_preview::NativePreview short_buffer{{1, 2, 3}, 1, 1};
  EXPECT_EQ(commands::preview_png_data_url(short_buffer).error(), "invalid rgba buffer");
}

}  // namespace
}  // namespace command_test
