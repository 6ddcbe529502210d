/*
 * Tests PDF conversion when pictures are embedded, using PDF files built object by object.
 * Markdown and HTML then give a folder with the document and an images directory; without usable
 * pictures, or for plain text, the result is a single file. The sources mix streams that can be
 * extracted with ones that must be passed over, and the tests check which files appear, their
 * bytes and the links to them. The last test calls the PNG encoders directly with buffers of the
 * wrong length.
 */
#include "modules/augment/convert/document/pdf_images.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <vips/vips8>

#include "modules/augment/convert/document/convert.h"
#include "modules/augment/staging/staging.h"
#include "support/pdf_builder.h"
#include "modules/augment/test_env.h"
#include "media/vips.h"

namespace augment::document {
namespace {

namespace stdfs = std::filesystem;
using vips::VImage;

class PdfImagesTest : public testing::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    media::ensure_vips();
  }

  static std::string jpeg(int w, int h, double grey) {
    // One grey level in three bands, so the saved JPEG matches the /DeviceRGB entry of the image
    // objects.
    VImage img = (VImage::black(w, h, VImage::option()->set("bands", 3)) + grey).cast(VIPS_FORMAT_UCHAR);
    void* buf = nullptr;
    size_t len = 0;
    img.write_to_buffer(".jpg", &buf, &len);
    std::string out(static_cast<char*>(buf), len);
    // libvips allocated the buffer through GLib, so it has to be released with g_free after the
    // copy.
    g_free(buf);
    return out;
  }

  // Two JPEG images (objects 5 and 9) around a grey Flate image (object 7),
  // plus images that must be skipped.
  std::string report_pdf() {
    test_support::PdfBuilder pdf;
    // Each text line is its own line on the page. The resources name objects 5, 7 and 9, the three
    // that are expected as files.
    pdf.page({"INTRODUCTION", "Hello from the test page."}, "/Im5 5 0 R /Im7 7 0 R /Im9 9 0 R");
    jpeg5_ = jpeg(16, 8, 200);
    jpeg9_ = jpeg(8, 8, 50);
    pdf.stream(5, "/Type /XObject /Subtype /Image /Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", jpeg5_);
    // There is no /BitsPerComponent here, and the picture is still expected, read with 8 bits per
    // sample. The length is given because the first sample is a zero byte.
    pdf.stream(7, "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /Filter /FlateDecode",
               test_support::deflate(std::string("\x00\x40\x80\xff\x10\x20\x30\x40", 8)));
    pdf.stream(8, "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", "12345678");
    // The JPEG compressed once more: the file saved is the JPEG itself.
    pdf.stream(9, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]",
               test_support::deflate(jpeg9_));
    // 4 x 2 pixels in RGB need 24 bytes, but the stream inflates to 5.
    pdf.stream(10, "/Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
               test_support::deflate("short"));
    // The samples are palette indexes here, not colours.
    pdf.stream(11, "/Subtype /Image /Width 4 /Height 2 /ColorSpace [/Indexed /DeviceRGB 1 <000000ffffff>] /BitsPerComponent 8 /Filter /FlateDecode",
               test_support::deflate(std::string("\x00\x01\x00\x01\x00\x01\x00\x01", 8)));
    // One bit per sample, where the extracted grey picture has eight.
    pdf.stream(12, "/Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
               test_support::deflate("\xff"));
    return pdf.build();
  }

  static stash::StashItem item() {
    stash::StashItem it;
    it.id = "9d9d9d9d-0000-4000-8000-000000000002";
    it.name = "report.pdf";
    it.selected = true;
    it.staged_at = 5;
    return it;
  }

  // Kept by report_pdf() so that the extracted files can be compared with the exact bytes put in.
  std::string jpeg5_, jpeg9_;
};

TEST_F(PdfImagesTest, MarkdownFolderWithImagesInObjectOrder) {
  write(work("report.pdf"), report_pdf());
  auto r = convert(item(), work("report.pdf"), DocumentFormat::Markdown, staging());
  ASSERT_TRUE(r) << r.error().to_string();
  const stdfs::path folder = *r->staged_path;
  EXPECT_EQ(folder.filename(), "report");
  // The result lies two levels below the staging root: a folder for this conversion, then "report"
  // inside it.
  EXPECT_EQ(folder.parent_path().parent_path(), staging());
  EXPECT_EQ(r->kind, stash::StashItemKind::Folder);
  EXPECT_EQ(r->name, "report");
  EXPECT_EQ(r->mime_type, "inode/directory");
  EXPECT_EQ(r->id, item().id);
  EXPECT_TRUE(r->selected);

  std::vector<std::string> files;
  for (auto& e : stdfs::directory_iterator(folder / "images")) files.push_back(e.path().filename());
  // A directory iterator gives no fixed order, so the names are sorted before the comparison.
  std::sort(files.begin(), files.end());
  // Numbers count the extracted pictures, not the objects: 5, 7 and 9 become 001, 002 and 003. The
  // extension follows the data, jpg for JPEG streams and png for raw samples.
  EXPECT_EQ(files, (std::vector<std::string>{"img-001.jpg", "img-002.png", "img-003.jpg"}));
  // A JPEG stream is stored byte for byte and not encoded again.
  EXPECT_EQ(read(folder / "images/img-001.jpg"), jpeg5_);
  EXPECT_EQ(read(folder / "images/img-003.jpg"), jpeg9_);
  VImage grey = VImage::new_from_file((folder / "images/img-002.png").c_str());
  EXPECT_EQ(grey.width(), 4);
  EXPECT_EQ(grey.bands(), 1);
  // Samples run row by row in rows of 4: (3, 0) is the fourth byte, 0xff, and (1, 1) is byte 4 + 1
  // = 5 counted from zero, 0x20.
  EXPECT_EQ(grey.getpoint(3, 0)[0], 255);
  EXPECT_EQ(grey.getpoint(1, 1)[0], 0x20);

  const std::string md = read(folder / "report.md");
  EXPECT_EQ(md.rfind("# report\n\n## INTRODUCTION\n\nHello from the test page.", 0), 0u) << md;
  EXPECT_NE(md.find("## Images\n\n![Image 1](images/img-001.jpg)\n\n![Image 2](images/img-002.png)\n\n"
                    "![Image 3](images/img-003.jpg)"),
            std::string::npos)
      << md;
  EXPECT_EQ(r->preview, md);
  // The size is the sum of the document and its pictures, not the size of the folder entry.
  EXPECT_EQ(r->size_bytes, md.size() + stdfs::file_size(folder / "images/img-001.jpg") +
                               stdfs::file_size(folder / "images/img-002.png") +
                               stdfs::file_size(folder / "images/img-003.jpg"));

  auto html = convert(item(), work("report.pdf"), DocumentFormat::Html, staging());
  ASSERT_TRUE(html);
  const std::string page = read(stdfs::path(*html->staged_path) / "report.html");
  // HTML joins the two lines into one block before the heading test, so INTRODUCTION is part of a
  // paragraph here, although Markdown, which judges line by line, makes it a heading.
  EXPECT_NE(page.find("<h1>report</h1>\n<p>INTRODUCTION Hello from the test page.</p>\n<h2>Images</h2>"), std::string::npos) << page;
  EXPECT_NE(page.find("<figure><img src=\"images/img-002.png\" alt=\"Image 2\"/></figure>"), std::string::npos);

  // Plain text has no place for pictures, so the same source gives one file.
  auto text = convert(item(), work("report.pdf"), DocumentFormat::PlainText, staging());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->name, "report.txt");
  EXPECT_NE(read(*text->staged_path).find("INTRODUCTION"), std::string::npos);
}

TEST_F(PdfImagesTest, StreamsAreDecodedOnlyWithinWhatTheirPixelsNeed) {
  test_support::PdfBuilder pdf;
  pdf.page({"Bombs"}, "/Im5 5 0 R /Im6 6 0 R /Im7 7 0 R /Im8 8 0 R");
  // A few kilobytes that inflate to 256 MiB, for a 64 x 64 grey picture.
  const std::string bomb = test_support::doubly_deflated_zeros(uint64_t{256} << 20);
  ASSERT_LT(bomb.size(), 20'000u);
  // The picture needs 64 * 64 = 4096 bytes, far fewer than the 268435456 that the stream would
  // inflate to.
  pdf.stream(5, "/Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                "/Filter [/FlateDecode /FlateDecode]", bomb);
  // The same data in front of a JPEG filter, so the bound has to hold for the steps before the
  // JPEG too.
  pdf.stream(6, "/Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                "/Filter [/FlateDecode /FlateDecode /DCTDecode]", bomb);
  // Headers that claim more pixels than any decode is given.
  pdf.stream(7, "/Subtype /Image /Width 60000 /Height 60000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                "/Filter /FlateDecode", bomb);
  const std::string photo = jpeg(8, 8, 120);
  pdf.stream(8, "/Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                "/Filter [/ASCIIHexDecode /DCTDecode]", [&] {
                  std::string hex;
                  for (unsigned char c : photo) hex += fmt::format("{:02x}", c);
                  // The ">" marks the end of the data in the hex filter.
                  return hex + ">";
                }());
  write(work("bombs.pdf"), pdf.build());
  auto r = convert(item(), work("bombs.pdf"), DocumentFormat::Markdown, staging());
  ASSERT_TRUE(r) << r.error().to_string();
  const stdfs::path folder = *r->staged_path;
  // Of the four pictures only the hex-encoded photo is left, and it is number 001: skipped
  // pictures do not use up a number.
  EXPECT_EQ(test_support::TempTree::entries(folder / "images"), (std::vector<std::string>{"img-001.jpg"}));
  EXPECT_EQ(read(folder / "images/img-001.jpg"), photo);

  // Built private, and noted so the orphan sweep leaves it alone.
  EXPECT_EQ(stdfs::status(folder.parent_path()).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
  EXPECT_EQ(stdfs::status(folder / "images").permissions() & stdfs::perms::all, stdfs::perms::owner_all);
  // The sweep gets an empty list, so nothing passed in by the test protects the folder.
  ASSERT_TRUE(staging::sweep_orphans({}));
  EXPECT_TRUE(stdfs::exists(folder / "images/img-001.jpg"));
}

TEST_F(PdfImagesTest, WithoutImagesFallsBackToOneTextFile) {
  test_support::PdfBuilder pdf;
  pdf.page({"Just text"}, "");
  write(work("plain.pdf"), pdf.build());
  auto md = convert(item(), work("plain.pdf"), DocumentFormat::Markdown, staging());
  ASSERT_TRUE(md) << md.error().to_string();
  EXPECT_EQ(md->name, "plain.md");
  EXPECT_EQ(md->kind, stash::StashItemKind::Text);
  EXPECT_EQ(md->mime_type, "text/markdown");
  // Markdown still gets its title line in the single file, whereas the HTML below is the bare
  // <pre> template without a title.
  EXPECT_EQ(read(*md->staged_path), "# plain\n\nJust text");

  auto html = convert(item(), work("plain.pdf"), DocumentFormat::Html, staging());
  ASSERT_TRUE(html);
  EXPECT_EQ(html->name, "plain.html");
  EXPECT_EQ(read(*html->staged_path).rfind("<!DOCTYPE html>\n<html>\n<body>\n<pre>\nJust text", 0), 0u);
  // A single file gets a folder of its own as well, hence two after two conversions.
  EXPECT_EQ(staged_folders(), 2u);
}

TEST(RawPng, BufferLengthsAreChecked) {
  media::ensure_vips();
  // Grey needs one byte per pixel, 2 * 2 = 4.
  EXPECT_EQ(encode_raw_gray_to_png("abc", 2, 2).error().to_string(),
            "image processing error: raw gray buffer too small (3 bytes, expected 4)");
  EXPECT_EQ(encode_raw_rgba_to_png(std::string(11, 'x'), 2, 2).error().to_string(),
            "image processing error: raw RGB(A) buffer too small (11 bytes, expected 12)");
  // 13 bytes are enough for 2 * 2 * 3 = 12 but not for the 16 that four bands need. The picture is
  // read as RGB and the extra byte is left over.
  auto png = encode_raw_rgba_to_png(std::string(13, '\x7f'), 2, 2);
  ASSERT_TRUE(png);
  VImage img = VImage::new_from_buffer(*png, "");
  EXPECT_EQ(img.bands(), 3);
  EXPECT_EQ(img.width(), 2);
}

}  // namespace
}  // namespace augment::document
