// Files made to hurt: store files nested without end, pictures whose header
// claims billions of pixels or whose data is cut short, PDF streams and ZIP
// archives that unpack without end. Each one, read where a user would meet
// it, gives its exact error or outcome, leaves no output folder behind when
// it fails, and this process goes on to the next.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <set>

#include <vips/vips8>

#include "media/vips.h"
#include "modules/augment/archive/archive.h"
#include "modules/augment/convert/document/convert.h"
#include "modules/augment/convert/image/convert.h"
#include "modules/augment/test_env.h"
#include "modules/native_dock/thumbnails/previews.h"
#include "modules/persistence/persister.h"
#include "modules/stash/preview/image_thumbnail.h"
#include "support/hostile_images.h"
#include "support/log_capture.h"
#include "support/memory_limit.h"
#include "support/pdf_builder.h"
#include "support/zip_builder.h"

namespace {

namespace stdfs = std::filesystem;
using augment::DocumentFormat;
using augment::ImageFormat;
using nlohmann::json;
using namespace test_support::hostile;

// Each helper writes a hostile file, runs the code that would read it and returns the outcome as
// text, so a table row can compare one string whether it expects an error or a result.
class HostileFiles : public augment::testing::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    // convert_file() uses the vips classes directly, so the library must be started before a test
    // body runs.
    media::ensure_vips();
  }

  // Without a path the item has an empty name and no staged_path, which suits the converters, as
  // they take the file separately. extract_zip() gets only the item, so extract() passes the path
  // through it.
  static stash::StashItem item(const stdfs::path& staged = {}) {
    stash::StashItem it;
    it.id = "0b7f3f5e-9c1a-4b7e-8f00-2a1b3c4d5e6f";
    it.name = staged.filename().string();
    if (!staged.empty()) it.staged_path = staged.string();
    it.selected = true;
    it.staged_at = 7;
    return it;
  }

  // A store file read at start-up, then the first save: the warning it
  // logged, its time stamp masked.
  std::string start_with(const std::string& file, const std::string& text) {
    const stdfs::path folder = work("data");
    write(folder / file, text);
    // Capturing starts before the store is opened, so a warning logged from then on is caught.
    test_support::LogCapture log;
    auto store = std::make_shared<persistence::Store>(folder);
    // Accepts any JSON value unchanged, so a load that gives no record failed in the reading, not
    // in a check of the content.
    const auto keep = [](const json& v) { return common::Result<json, std::string>(v); };
    auto loaded = persistence::Persister::load<json>(*store, file, keep);
    if (loaded.record) return "read";
    auto persister = persistence::Persister::create(store);
    EXPECT_TRUE(persister->queue_save(file, json::array()).ok());
    // Writes the queued save at once; the file is read back on the next line.
    persister->flush_now();
    EXPECT_EQ(read(folder / file), "{\n  \"payload\": {\n    \"data\": [],\n    \"schemaVersion\": 1\n  }\n}");
    // A second store on the same folder plays the next start of the app. It must find the empty
    // array just saved, wrapped with its schema version.
    persistence::Store next_start(folder);
    EXPECT_EQ(persistence::Persister::load<json>(next_start, file, keep).record, json::array());
    // Kept aside whole, out of every later start's way.
    size_t aside = 0;
    // A copy counts only if its name has the expected prefix and its bytes equal the original
    // text. Exactly one shows that the second load moved nothing aside.
    for (const auto& e : stdfs::directory_iterator(folder))
      if (e.path().filename().string().starts_with(file + ".unreadable-") && read(e.path()) == text) ++aside;
    EXPECT_EQ(aside, 1u);
    static const std::regex stamp(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)");
    // The name of the copy holds the time, for example 2025-03-01_08-00-01, which becomes STAMP.
    // The whole log is returned and compared for equality, so any extra line would fail the row as
    // well.
    return std::regex_replace(log.all(), stamp, "STAMP");
  }

  // A picture converted to PNG within `max` px, and decoded as metadata
  // stripping does: the error (both the same), or the size made.
  std::string convert_picture(const std::string& name, const std::string& bytes, uint32_t max = 100) {
    write(work(name), bytes);
    return convert_file(name, max);
  }
  // Separate from convert_picture() so that a file already on disk, such as a sparse one, can be
  // used without writing it again.
  std::string convert_file(const std::string& name, uint32_t max = 100) {
    auto decoded = augment::image::decode_file(work(name));
    auto out = augment::image::convert(item(), work(name), ImageFormat::Png, 85, max, staging());
    if (!out) {
      // Both readers must refuse the file, and with the same words. The inner check keeps error()
      // from being called on a decode that succeeded.
      EXPECT_FALSE(decoded);
      if (!decoded) {
        EXPECT_EQ(decoded.error().to_string(), out.error().to_string());
      }
      return out.error().to_string();
    }
    // Measures the file that was made. A 6000 x 4000 picture held to 16 px gives 16 x 11, since
    // 4000 * 16 / 6000 is 10.67, rounded.
    const vips::VImage img = vips::VImage::new_from_file(out->staged_path->c_str());
    return fmt::format("{} x {}", img.width(), img.height());
  }

  // A one-page PDF holding one image stream, converted to Markdown: the
  // error, or the files of the output.
  std::string convert_pdf(const std::string& image_dict, const std::string& data) {
    test_support::PdfBuilder pdf;
    // The page names object 5 as its image, and the next call defines that object, so the two
    // numbers must agree.
    pdf.page({"Report"}, "/Im5 5 0 R");
    pdf.stream(5, "/Type /XObject /Subtype /Image " + image_dict, data);
    write(work("report.pdf"), pdf.build());
    auto out = augment::document::convert(item(), work("report.pdf"), DocumentFormat::Markdown,
                                          staging());
    if (!out) return out.error().to_string();
    // Set only when the conversion succeeds; a row that looks into the output must read it after
    // this call.
    output_ = *out->staged_path;
    if (!stdfs::is_directory(output_)) return output_.filename().string();
    // A set sorts the names, so the result does not depend on the order in which the folder is
    // listed: images/img-001.jpg comes before report.md.
    std::set<std::string> files;
    for (const auto& e : stdfs::recursive_directory_iterator(output_))
      if (e.is_regular_file()) files.insert(stdfs::relative(e.path(), output_).string());
    return fmt::format("{}", fmt::join(files, ", "));
  }
  stdfs::path output_;

  std::string extract(const std::string& bytes) {
    write(work("archive.zip"), bytes);
    auto out = augment::archive::extract_zip(item(work("archive.zip")));
    return out ? "extracted" : out.error().to_string();
  }
};

// Puts 200,000 openings before the inner text and as many closings after it. The result is
// balanced, so with a valid inner part nothing but its depth is unusual.
std::string nested(std::string_view open, std::string_view inner, std::string_view close) {
  std::string out;
  for (int i = 0; i < 200'000; ++i) out += open;
  out += inner;
  for (int i = 0; i < 200'000; ++i) out += close;
  return out;
}

TEST_F(HostileFiles, EachGivesItsErrorAndLeavesNothing) {
  const std::string png = encoded(300, 200, ".png");
  const std::string jpg = encoded(300, 200, ".jpg");
  const size_t idat = png_chunk(png, "IDAT");
  std::string bad_crc = png;
  // Flips one bit past the chunk's length and type, which leaves the structure intact and only the
  // checksum wrong.
  bad_crc[idat + 20] ^= 0x01;
  std::string corrupt_jpg = jpg;
  // Overwrites 40 bytes in the middle and keeps the length, so this row differs from the truncated
  // JPEG.
  for (size_t i = jpg.size() / 2; i < jpg.size() / 2 + 40; ++i) corrupt_jpg[i] = 0x55;
  const std::string photo = encoded(8, 8, ".jpg");
  // The smallest refused claim, 16384 x 16384, is about 268 million pixels. The 6000 x 4000 row is
  // 24 million and passes.
  const std::string limit = "more than the limit of 200 megapixels";
  const std::string image_error = "image processing error: ";

  struct Case {
    const char* what;
    // Run inside the loop, so each file is made and read under its own trace and between the two
    // folder counts.
    std::function<std::string()> run;
    std::string outcome;
    bool fails = true;  // and so leaves no output folder
  };
  // Two BMP rows need a word. A height of INT32_MIN has no positive counterpart in 32 bits, so it
  // cannot be turned into a row count. The 4 x 4 picture needs 48 bytes, 4 rows of 12, after a
  // 54-byte header, and the file ends there.
  const Case cases[] = {
      {"store file nested 200,000 deep in arrays", [&] { return start_with("stash.json", nested("[", "", "]")); },
       "persistence: stash.json could not be read; moved aside as stash.json.unreadable-STAMP\n"},
      {"store file nested 200,000 deep in objects",
       [&] { return start_with("preferences.json", "{\"payload\": " + nested("{\"a\":", "1", "}") + "}"); },
       "persistence: preferences.json could not be read; moved aside as preferences.json.unreadable-STAMP\n"},

      {"35-byte GIF of 65535 x 65535", [&] { return convert_picture("bomb.gif", gif_claiming(65535, 65535)); },
       image_error + "the picture is 65535 x 65535 pixels, " + limit},
      {"JPEG claiming 60000 x 60000", [&] { return convert_picture("bomb.jpg", jpeg_claiming(60000, 60000)); },
       image_error + "the picture is 60000 x 60000 pixels, " + limit},
      {"PNG claiming 60000 x 60000", [&] { return convert_picture("bomb.png", png_claiming(60000, 60000)); },
       image_error + "the picture is 60000 x 60000 pixels, " + limit},
      {"WebP claiming 16384 x 16384", [&] { return convert_picture("bomb.webp", webp_claiming(16384, 16384)); },
       image_error + "the picture is 16384 x 16384 pixels, " + limit},
      {"BMP claiming 20000 x 20000", [&] { return convert_picture("bomb.bmp", bmp_claiming(20000, 20000, 0)); },
       image_error + "the picture is 20000 x 20000 pixels, " + limit},

      {"truncated PNG", [&] { return convert_picture("cut.png", png.substr(0, png.size() / 2)); },
       image_error + fmt::format("the PNG file is cut short: chunk IDAT at byte {} runs past its end", idat)},
      {"PNG failing its CRC", [&] { return convert_picture("bad-crc.png", bad_crc); },
       image_error + fmt::format("the PNG chunk IDAT at byte {} fails its CRC check", idat)},
      {"truncated JPEG", [&] { return convert_picture("cut.jpg", jpg.substr(0, jpg.size() / 2)); },
       image_error + "VipsJpeg: Premature end of input file"},
      {"corrupted JPEG", [&] { return convert_picture("corrupt.jpg", corrupt_jpg); },
       image_error + "VipsJpeg: Corrupt JPEG data: premature end of data segment"},
      {"text named .png", [&] { return convert_picture("text.png", "just some words"); },
       image_error + "not a PNG file"},
      {"JPEG named .png", [&] { return convert_picture("photo.png", jpg); }, image_error + "not a PNG file"},
      {"BMP of height INT_MIN", [&] { return convert_picture("int-min.bmp", bmp_claiming(1, INT32_MIN, 4)); },
       image_error + "the BMP height -2147483648 is out of range"},
      {"BMP without pixel data", [&] { return convert_picture("no-pixels.bmp", bmp_claiming(4, 4, 0)); },
       image_error + "the BMP pixel data is missing: 48 bytes from byte 54, the file has 54"},
      {"6000 x 4000 to 16 px", [&] { return convert_picture("wide.png", encoded(6000, 4000, ".png"), 16); },
       "16 x 11", false},

      {"PDF image stream inflating to 256 MiB",
       [&] {
         // Each of the two filters inflates the output of the one before. The picture needs only
         // 64 * 64 = 4096 bytes, but the stream unpacks to 256 MiB. The picture is dropped and the
         // document still converts, which is why report.md stands alone.
         return convert_pdf("/Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                            "/Filter [/FlateDecode /FlateDecode]",
                            test_support::doubly_deflated_zeros(uint64_t{256} << 20));
       },
       "report.md", false},
      {"PDF image under [/FlateDecode /DCTDecode]",
       [&] {
         // The conversion must run before the next line, which reads through output_. Only the
         // deflate layer is undone; the JPEG inside must come out byte for byte.
         const std::string files = convert_pdf(
             "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]",
             test_support::deflate(photo));
         return files + (read(output_ / "images/img-001.jpg") == photo ? ": the JPEG" : ": not the JPEG");
       },
       "images/img-001.jpg, report.md: the JPEG", false},

      {"ZIP whose entries share one body",
       [&] {
         using test_support::RawEntry;
         // The second entry claims offset 0, where the first one starts, so both would unpack the
         // same bytes.
         return extract(test_support::raw_zip({{"a.txt", "aaaa"}, RawEntry("b.txt", "bbbb").claiming_offset(0)}));
       },
       "zip error: archive entries 0 and 1 overlap in the file; refusing to extract"},
      {"ZIP declaring more than the disk holds",
       [&] {
         using test_support::RawEntry;
         // The entry really holds one byte but declares 2^60, the number in the error. The refusal
         // rests on the declared size.
         return extract(test_support::raw_zip(
             {RawEntry("huge.bin", test_support::raw_deflate("x")).deflated().claiming_size(uint64_t{1} << 60)}));
       },
       "zip error: archive unpacks to 1152921504606846976 bytes, more than the target disk can take; refusing to "
       "extract"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted anew for each row, because rows that succeed leave their output folder in place.
    const size_t before = staged_folders();
    EXPECT_EQ(c.run(), c.outcome);
    if (c.fails) {
      EXPECT_EQ(staged_folders(), before);
    }
  }
}

// A file of 2 GiB (sparse: it takes no disk) whose first bytes are `head`.
void write_sparse(const stdfs::path& path, const std::string& head) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  // Extending a file this way fills it with zeros that take no blocks, so an empty head gives a
  // file of zeros only. The off_t keeps the shift from overflowing a 32-bit int.
  ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
  ::close(fd);
}

// A 2 GiB file with a picture's name whose first bytes are no such picture
// (or one past the pixel budget) is refused from those bytes: each reader
// gives the header's error in a process that could not hold the file.
TEST_F(HostileFiles, AFakePictureIsRefusedFromItsFirstBytes) {
  if (!test_support::address_space_limits_work()) GTEST_SKIP() << "a sanitizer reserves the address space";
  const std::string image_error = "image processing error: ";
  const struct Case {
    const char* name;
    std::string head;
    std::string error;
  } cases[] = {
      {"fake.png", "just some words", "not a PNG file"},
      {"fake.jpg", "just some words", "not a JPEG file"},
      {"fake.gif", "just some words", "not a GIF file"},
      {"fake.webp", "just some words", "not a WebP file"},
      {"fake.bmp", "just some words", "not a BMP file"},
      {"zeros.png", "", "not a PNG file"},
      {"bomb.png", png_claiming(60000, 60000), "the picture is 60000 x 60000 pixels, more than the limit of 200 megapixels"},
      {"bomb.jpg", jpeg_claiming(60000, 60000),
       "the picture is 60000 x 60000 pixels, more than the limit of 200 megapixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const stdfs::path path = work(c.name);
    write_sparse(path, c.head);
    // 512 MiB is a quarter of the file's size, so a reader that loaded or mapped all of it would
    // run out of address space.
    const bool refused = test_support::within_address_space(uint64_t{512} << 20, [&] {
      const std::string converted = convert_file(c.name);
      bool ok = true;
      // Only the final bool comes back to the test, so a failed check prints its text to stderr
      // and the remaining checks still run.
      auto expect = [&ok](bool held, const char* what) {
        if (!held) std::fprintf(stderr, "%s\n", what);
        ok = ok && held;
      };
      expect(converted == image_error + c.error, converted.c_str());
      // The thumbnail and dock preview readers report no error text, only the absence of a
      // picture.
      expect(!stash::preview::image_thumbnail_png(path.string()), "a thumbnail was made");
      expect(native_dock::thumbnails::decode_highres(path.string()) == nullptr, "a preview was made");
      return ok;
    });
    EXPECT_TRUE(refused);
  }
}

}  // namespace
