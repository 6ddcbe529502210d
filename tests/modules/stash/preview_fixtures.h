/*
 * Builds test inputs at run time with vips, libzip and cairo, and turns PNG output back into
 * pixels that can be compared. Pixels is the common form: one helper fills it, the encoder reads
 * it and the decoder returns it. Problems are reported through gtest, and a fatal assertion in the
 * ZIP or PDF helper leaves only that helper, so the calling test goes on.
 */
#pragma once
// Images, ZIP packages and PDFs that the preview tests make for themselves.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <vips/vips.h>
#include <zip.h>

#include "media/vips.h"

namespace stash::testing {

// Straight RGBA pixels, rows top to bottom.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  // No bounds check. In an image 10 wide, (3, 2) starts at byte (2 * 10 + 3) * 4 = 92. The pointer
  // is valid until rgba is resized.
  uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

inline Pixels solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Pixels p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = p.at(x, y);
      px[0] = r, px[1] = g, px[2] = b, px[3] = a;
    }
  }
  return p;
}

// Encodes with vips; `suffix` picks the saver (".png", ".jpg", ".webp", ...).
inline std::string encode_image(const Pixels& p, const char* suffix) {
  EXPECT_TRUE(media::ensure_vips());
  // vips works on its own copy here, so the image does not depend on the lifetime of p.
  VipsImage* img = vips_image_new_from_memory_copy(p.rgba.data(), p.rgba.size(), p.width,
                                                   p.height, 4, VIPS_FORMAT_UCHAR);
  VipsImage* srgb = nullptr;
  // Changes only how the bands are interpreted, not the pixel values. The result is a new image
  // with its own reference, so both are released below.
  vips_copy(img, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
  void* buf = nullptr;
  size_t len = 0;
  int rc = vips_image_write_to_buffer(srgb, suffix, &buf, &len, nullptr);
  g_object_unref(srgb);
  g_object_unref(img);
  EXPECT_EQ(rc, 0) << vips_error_buffer();
  // The buffer belongs to glib and has to be copied before g_free.
  std::string bytes(static_cast<const char*>(buf), len);
  g_free(buf);
  return bytes;
}

// Decodes PNG bytes to straight RGBA.
inline Pixels decode_png(const std::string& png) {
  EXPECT_TRUE(media::ensure_vips());
  VipsImage* img = nullptr;
  if (vips_pngload_buffer(const_cast<char*>(png.data()), png.size(), &img, nullptr) != 0) {
    ADD_FAILURE() << vips_error_buffer();
    return {};
  }
  Pixels p{img->Xsize, img->Ysize, {}};
  size_t len = 0;
  void* mem = vips_image_write_to_memory(img, &len);
  // A PNG without alpha loads with fewer bands, and Pixels::at, which steps by 4 bytes, would then
  // point at the wrong pixel.
  EXPECT_EQ(img->Bands, 4);
  auto* bytes = static_cast<uint8_t*>(mem);
  p.rgba.assign(bytes, bytes + len);
  g_free(mem);
  g_object_unref(img);
  return p;
}

// A ZIP archive holding the given entries (stored deflated).
inline void make_zip(const std::filesystem::path& path,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : entries) {
    // With the last argument 0 libzip neither copies nor frees the bytes. They are read in
    // zip_close, so the entries must stay alive until then.
    zip_source_t* src = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_NE(src, nullptr);
    ASSERT_GE(zip_file_add(archive, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// A word-processing package whose body holds one paragraph of these runs.
inline std::string word_document_xml(const std::vector<std::string>& runs) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body><w:p>";
  // Runs are inserted unescaped: callers write "&amp;" themselves, and can also pass broken bytes
  // on purpose.
  for (const auto& run : runs) xml += "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">" + run + "</w:t></w:r>";
  return xml + "</w:p></w:body></w:document>";
}

// A one-page PDF per text, drawn with cairo.
inline void make_pdf(const std::filesystem::path& path, const std::vector<std::string>& pages) {
  // The page size is in points, 595 x 842 being A4.
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 14);
  for (const auto& text : pages) {
    cairo_move_to(cr, 72, 100);
    cairo_show_text(cr, text.c_str());
    // Ends the page, so the next text starts on a new one at the same position.
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes out the rest of the PDF, so the status is read after it, and before the
  // surface is destroyed.
  cairo_surface_finish(surface);
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
}

}  // namespace stash::testing
