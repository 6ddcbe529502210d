#include "modules/stash/preview/image_thumbnail.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include <vips/vips.h>

#include "common/base64.h"
#include "common/file.h"
#include "media/picture.h"
#include "media/preshrink.h"
#include "media/vips.h"
#include "modules/stash/preview/extension.h"

namespace stash::preview {
namespace {

struct Unref {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

// Takes over the result of a vips call that wrote to `out`. By reference:
// the call must have run before `out` is read.
Image take(int rc, VipsImage*& out) {
  if (rc != 0) {
    if (out != nullptr) g_object_unref(out);
    vips_error_clear();
    return nullptr;
  }
  return Image(out);
}

// Decodes with the loader the extension names, after its header passed the
// checks every decode makes. `bytes` must outlive the image.
Image load(std::string_view ext, const std::string& bytes) {
  auto format = media::format_for_extension(ext);
  if (!format) return nullptr;
  auto picture = media::open_picture(*format, bytes, media::Damage::Tolerate);
  if (!picture) return nullptr;
  VipsImage* image = picture->get_image();
  g_object_ref(image);
  return Image(image);
}

// 8-bit sRGB with an alpha band.
Image to_rgba8(VipsImage* in) {
  VipsImage* out = nullptr;
  Image srgb = take(vips_colourspace(in, &out, VIPS_INTERPRETATION_sRGB, nullptr), out);
  if (!srgb) return nullptr;
  if (srgb->BandFmt != VIPS_FORMAT_UCHAR) {
    srgb = take(vips_cast_uchar(srgb.get(), &out, nullptr), out);
    if (!srgb) return nullptr;
  }
  if (srgb->Bands == 3) return take(vips_addalpha(srgb.get(), &out, nullptr), out);
  if (srgb->Bands > 4) return take(vips_extract_band(srgb.get(), &out, 0, "n", 4, nullptr), out);
  if (srgb->Bands == 4) return srgb;
  return nullptr;
}

// Lanczos3 to exactly `size`, filtered with the alpha multiplied in.
Image resample(VipsImage* rgba, ThumbnailSize size) {
  VipsImage* out = nullptr;
  Image pre = take(vips_premultiply(rgba, &out, nullptr), out);
  if (!pre) return nullptr;
  try {
    const vips::VImage shrunk = media::preshrink_for(vips::VImage(pre.get(), vips::NOSTEAL),
                                                     static_cast<int>(size.width), static_cast<int>(size.height));
    VipsImage* image = shrunk.get_image();
    g_object_ref(image);
    pre = Image(image);
  } catch (const vips::VError&) {
    vips_error_clear();
    return nullptr;
  }
  double hscale = static_cast<double>(size.width) / pre->Xsize;
  double vscale = static_cast<double>(size.height) / pre->Ysize;
  Image resized = take(vips_resize(pre.get(), &out, hscale, "vscale", vscale, "kernel",
                                   VIPS_KERNEL_LANCZOS3, "gap", 0.0, nullptr), out);
  if (!resized) return nullptr;
  // vips rounds the output size on its own; make it the size we promised.
  const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
  if (resized->Xsize != w || resized->Ysize != h) {
    resized = take(vips_embed(resized.get(), &out, 0, 0, w, h, "extend", VIPS_EXTEND_COPY,
                              nullptr), out);
    if (!resized) return nullptr;
  }
  Image straight = take(vips_unpremultiply(resized.get(), &out, nullptr), out);
  if (!straight) return nullptr;
  Image rounded = take(vips_rint(straight.get(), &out, nullptr), out);
  if (!rounded) return nullptr;
  return take(vips_cast_uchar(rounded.get(), &out, nullptr), out);
}

}  // namespace

ThumbnailSize thumbnail_size(uint32_t width, uint32_t height) {
  float scale = static_cast<float>(kThumbnailEdge) /
                static_cast<float>(std::max({width, height, uint32_t{1}}));
  auto side = [scale](uint32_t v) {
    float r = std::round(static_cast<float>(v) * scale);
    uint32_t s = r <= 0.0f ? 0u : r >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(r);
    return std::max(s, uint32_t{1});
  };
  return {side(width), side(height)};
}

std::optional<std::string> image_thumbnail_png(const std::string& path) {
  auto ext = file_extension(path);
  if (!ext || !media::ensure_vips()) return std::nullopt;
  auto bytes = common::read_file(path);
  if (!bytes || bytes->empty()) return std::nullopt;

  Image decoded = load(*ext, *bytes);
  if (!decoded) return std::nullopt;
  ThumbnailSize size = thumbnail_size(static_cast<uint32_t>(decoded->Xsize),
                                      static_cast<uint32_t>(decoded->Ysize));
  Image rgba = to_rgba8(decoded.get());
  if (!rgba) return std::nullopt;
  Image thumb = resample(rgba.get(), size);
  if (!thumb) return std::nullopt;

  void* png = nullptr;
  size_t png_size = 0;
  if (vips_pngsave_buffer(thumb.get(), &png, &png_size, "compression", 6, nullptr) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  std::string result(static_cast<const char*>(png), png_size);
  g_free(png);
  return result;
}

std::optional<std::string> image_thumbnail(const std::string& path) {
  auto png = image_thumbnail_png(path);
  if (!png) return std::nullopt;
  return "data:image/png;base64," + common::base64_encode(*png);
}

}  // namespace stash::preview
