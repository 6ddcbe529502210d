/*
 * Wraps the caller's RGBA bytes as a vips image, marks it as sRGB and encodes it into a string,
 * turning a vips exception into an error result.
 */
#include "media/png.h"

#include <vips/vips8>

#include "media/picture.h"
#include "media/vips.h"

namespace media {

common::Result<std::string, std::string> encode_png_rgba(std::string_view rgba, uint32_t width, uint32_t height) {
  if (!ensure_vips()) return common::err(std::string("the image library could not start"));
  try {
    // vips borrows these pixels instead of copying them, so `rgba` must stay alive until
    // write_to_buffer has returned.
    vips::VImage img = vips::VImage::new_from_memory(const_cast<char*>(rgba.data()), rgba.size(),
                                                     static_cast<int>(width), static_cast<int>(height), 4,
                                                     VIPS_FORMAT_UCHAR);
    void* buf = nullptr;
    size_t len = 0;
    img.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .write_to_buffer(".png", &buf, &len);
    std::string png(static_cast<const char*>(buf), len);
    // The buffer was allocated by glib on our behalf, and the string above holds its own copy.
    g_free(buf);
    return png;
  } catch (const vips::VError& e) {
    return common::err(vips_error_text(e, "the PNG encoder failed"));
  }
}

}  // namespace media
