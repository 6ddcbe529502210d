#include "modules/shell_preview/generate.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <thread>

#include "modules/augment/convert/document/convert.h"
#include "support/pdf_builder.h"
#include "modules/augment/test_env.h"
#include "media/vips.h"
#include "support/hostile_images.h"
#include "modules/shell_preview/pdf_render.h"
#include "modules/shell_preview/thumbnailers.h"
#include "modules/stash/preview/preview.h"

namespace shell_preview {
namespace {

namespace stdfs = std::filesystem;

class PreviewTest : public augment::testing::TempEnvTest {
 protected:
  // One page of the given media box, filled red.
  std::string red_pdf(const char* name, int w, int h) {
    test_support::PdfBuilder pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Contents 4 0 R >>", w, h));
    pdf.stream(4, "", fmt::format("1 0 0 rg 0 0 {} {} re f", w, h));
    write(work(name), pdf.build());
    return work(name).string();
  }

  static void expect_premultiplied(const NativePreview& p) {
    ASSERT_EQ(p.rgba.size(), static_cast<size_t>(p.width) * p.height * 4);
    for (size_t i = 0; i < p.rgba.size(); i += 4)
      for (int c = 0; c < 3; ++c) ASSERT_LE(p.rgba[i + c], p.rgba[i + 3]);
  }
};

TEST_F(PreviewTest, PdfFirstPageIsRedInRgbaOrder) {
  auto page = generate(red_pdf("Report.PDF", 595, 842), 256);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->width, 181u);
  EXPECT_EQ(page->height, 256u);
  const size_t mid = (128 * page->width + 90) * 4;
  EXPECT_EQ(page->rgba[mid + 0], 255);
  EXPECT_EQ(page->rgba[mid + 1], 0);
  EXPECT_EQ(page->rgba[mid + 2], 0);
  EXPECT_EQ(page->rgba[mid + 3], 255);

  auto landscape = pdf::render_pdf_first_page(red_pdf("wide.pdf", 842, 595), 256);
  ASSERT_TRUE(landscape);
  EXPECT_EQ(landscape->width, 256u);
  EXPECT_EQ(landscape->height, 181u);

  const std::string letter = red_pdf("letter.pdf", 612, 792);
  EXPECT_FALSE(pdf::render_pdf_first_page(letter, 10000));
  auto big = pdf::render_pdf_first_page(letter, 4096);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 3165u);
  EXPECT_EQ(big->height, 4096u);

  auto dot = pdf::render_pdf_first_page(letter, 0);
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->width, 1u);
  EXPECT_EQ(dot->height, 1u);
  EXPECT_EQ(dot->rgba, (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST(PreviewPixels, PremultiplyRoundsInSinglePrecision) {
  auto p = premultiplied({200, 100, 50, 128, 9, 9, 9, 0, 10, 20, 30, 255}, 3, 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->rgba, (std::vector<uint8_t>{100, 50, 25, 128, 0, 0, 0, 0, 10, 20, 30, 255}));
  EXPECT_FALSE(premultiplied({}, 0, 0));
}

TEST_F(PreviewTest, OtherFilesGetAPictureOrNone) {
  EXPECT_FALSE(generate(work("missing.txt").string(), 128));
  EXPECT_FALSE(generate(work("missing.pdf").string(), 128));

  // A picture is scaled into the box.
  media::ensure_vips();
  vips::VImage img = (vips::VImage::black(400, 100, vips::VImage::option()->set("bands", 3)) + std::vector<double>{0, 0, 255})
                         .cast(VIPS_FORMAT_UCHAR);
  img.write_to_file(work("wide.png").c_str());
  auto picture = generate(work("wide.png").string(), 128);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 128u);
  EXPECT_EQ(picture->height, 32u);
  EXPECT_EQ(picture->rgba[2], 255);
  EXPECT_EQ(picture->rgba[0], 0);
  expect_premultiplied(*picture);

  // A text file, and a text file posing as a PDF, have no picture: the icon
  // of their type is no preview (the tooltip then shows the text's lines).
  write(work("notes.txt"), "hello");
  write(work("notes.pdf"), "not really a pdf");
  for (const char* name : {"notes.txt", "notes.pdf"}) EXPECT_FALSE(generate(work(name).string(), 128)) << name;

  // A thumbnailer's picture of the text is its preview.
  const stdfs::path dir = stdfs::path(std::getenv("XDG_DATA_HOME")) / "thumbnailers";
  stdfs::create_directories(dir);
  write(dir / "text.thumbnailer", "[Thumbnailer Entry]\nTryExec=/bin/cp\nExec=/bin/cp " + work("wide.png").string() +
                                      " %o\nMimeType=text/plain;\n");
  auto made = generate(work("notes.txt").string(), 128);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->width, 128u);
  EXPECT_EQ(made->height, 32u);
  expect_premultiplied(*made);
}

TEST(Thumbnailers, ExecLinesExpandToAnArgumentVector) {
  auto words = thumbnailers::expand("/usr/bin/thumb -s %s '%u' %o 100%%", "/tmp/a b.svg", "/tmp/out.png", 256);
  ASSERT_TRUE(words);
  EXPECT_EQ(*words, (std::vector<std::string>{"/usr/bin/thumb", "-s", "256", "file:///tmp/a%20b.svg", "/tmp/out.png", "100%"}));
  // A file name with shell syntax stays one word.
  auto quoted = thumbnailers::expand("thumb %i %o", "/tmp/$(rm -rf x);.txt", "/o.png", 8);
  ASSERT_TRUE(quoted);
  EXPECT_EQ((*quoted)[1], "/tmp/$(rm -rf x);.txt");
  EXPECT_FALSE(thumbnailers::expand("thumb 'unclosed", "/a", "/b", 8));
}

TEST_F(PreviewTest, SlowThumbnailersAreStoppedAtTheDeadline) {
  const stdfs::path dir = stdfs::path(std::getenv("XDG_DATA_HOME")) / "thumbnailers";
  stdfs::create_directories(dir);
  write(dir / "slow.thumbnailer",
        "[Thumbnailer Entry]\nTryExec=/bin/sleep\nExec=/bin/sleep 30 %i %o\nMimeType=application/x-pebble-test;\n");
  write(work("a.bin"), "x");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(thumbnailers::run_for(work("a.bin").string(), "application/x-pebble-test", 64,
                                     std::chrono::milliseconds(300)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A picture whose header is refused, or a file named as a picture whose
// first bytes are none, is decoded nowhere: not here, and not by a
// thumbnailer either.
TEST_F(PreviewTest, HeaderBombsAreHandedToNoDecoder) {
  using namespace test_support::hostile;
  const stdfs::path dir = stdfs::path(std::getenv("XDG_DATA_HOME")) / "thumbnailers";
  stdfs::create_directories(dir);
  const stdfs::path ran = work("thumbnailer-ran");
  write(dir / "marker.thumbnailer",
        "[Thumbnailer Entry]\nTryExec=/usr/bin/touch\nExec=/usr/bin/touch " + ran.string() +
            "\nMimeType=image/png;image/gif;image/jpeg;image/webp;image/bmp;\n");
  const std::pair<const char*, std::string> bombs[] = {
      {"bomb.gif", gif_claiming(65535, 65535)},        {"bomb.jpg", jpeg_claiming(60000, 60000)},
      {"bomb.png", png_claiming(60000, 60000)},        {"bomb.webp", webp_claiming(16384, 16384)},
      {"int-min.bmp", bmp_claiming(1, INT32_MIN, 4)},
      // named as a picture, and none in its first bytes
      {"words.png", "just some words"},                {"zeros.JPG", std::string(4096, '\0')},
  };
  for (const auto& [name, bytes] : bombs) {
    SCOPED_TRACE(name);
    write(work(name), bytes);
    EXPECT_FALSE(generate(work(name).string(), 128));
    EXPECT_FALSE(stdfs::exists(ran));
  }
  // A picture that merely fails to decode may still get the thumbnailer's.
  const std::string png = encoded(40, 40, ".png");
  write(work("cut.png"), png.substr(0, png_chunk(png, "IDAT") + 8));
  generate(work("cut.png").string(), 128);
  EXPECT_TRUE(stdfs::exists(ran));
}

// poppler is entered from three places: the conversion of a PDF, the text
// preview of a stashed PDF and the native preview of its first page. All of
// them run here at once; each poppler call takes the one lock, so the
// thread sanitizer sees no race and every answer is whole.
TEST_F(PreviewTest, PdfPagesRenderWhileOtherThreadsReadPdfText) {
  test_support::PdfBuilder text_pdf;
  text_pdf.page({"Quarterly report", "Second line"}, "");
  write(work("report.pdf"), text_pdf.build());
  const std::string red = red_pdf("red.pdf", 200, 100);
  constexpr int kRounds = 8;

  std::thread converting([&] {
    stash::StashItem item;
    item.id = "5a6b7c8d-0000-4000-8000-000000000002";
    item.name = "report.pdf";
    for (int i = 0; i < kRounds; ++i) {
      auto out = augment::document::convert(item, work("report.pdf"), augment::DocumentFormat::PlainText, staging());
      ASSERT_TRUE(out) << out.error().to_string();
      EXPECT_NE(read(*out->staged_path).find("Quarterly report"), std::string::npos);
    }
  });
  std::thread excerpting([&] {
    for (int i = 0; i < kRounds; ++i) {
      auto excerpt = stash::preview::document_preview(work("report.pdf").string());
      ASSERT_TRUE(excerpt);
      EXPECT_EQ(excerpt->rfind("Quarterly report", 0), 0u) << *excerpt;
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    auto page = pdf::render_pdf_first_page(red, 64);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width, 64u);
    EXPECT_EQ(page->rgba[0], 255);
  }
  converting.join();
  excerpting.join();
}

}  // namespace
}  // namespace shell_preview
