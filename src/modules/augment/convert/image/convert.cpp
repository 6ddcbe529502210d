#include "modules/augment/convert/image/convert.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/base64.h"
#include "common/file.h"
#include "common/sys_error.h"
#include "media/picture.h"
#include "media/preshrink.h"
#include "media/vips.h"
#include "modules/augment/convert/classify.h"
#include "modules/augment/convert/image/webp_chunks.h"
#include "modules/augment/fs_util.h"

namespace augment::image {

namespace stdfs = std::filesystem;
using vips::VImage;

namespace {

std::string vips_message(const vips::VError& e) { return media::vips_error_text(e, "the image library failed"); }

uint32_t saturate_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

common::Result<std::string, AugmentError> read_source(const stdfs::path& path) {
  auto bytes = common::read_file(path);
  if (!bytes) return common::err(AugmentError::image_processing(bytes.error().message));
  return std::move(*bytes);
}

// 8-bit sRGB with the bands it has (alpha kept).
VImage to_srgb8(const VImage& in) {
  VImage img = in;
  if (img.interpretation() != VIPS_INTERPRETATION_sRGB || img.format() != VIPS_FORMAT_UCHAR)
    img = img.colourspace(VIPS_INTERPRETATION_sRGB);
  if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
  return img;
}

VImage to_rgba8(const VImage& in) {
  VImage img = to_srgb8(in);
  if (img.bands() == 3) img = img.bandjoin_const({255});
  return img;
}

// A copy without the source's metadata (Exif, XMP, IPTC, colour profile,
// comments): not every saver honours "strip" for every block.
VImage without_metadata(const VImage& in) {
  VImage img = in.copy();
  gchar** fields = vips_image_get_fields(img.get_image());
  for (gchar** f = fields; *f != nullptr; ++f) {
    const std::string_view name(*f);
    for (std::string_view prefix : {"exif-", "xmp-", "iptc-", "icc-", "orientation", "gif-comment", "png-comment"}) {
      if (name.substr(0, prefix.size()) == prefix) {
        vips_image_remove(img.get_image(), *f);
        break;
      }
    }
  }
  g_strfreev(fields);
  return img;
}

}  // namespace

Size fit_size(uint32_t width, uint32_t height, std::optional<uint32_t> max_dimension) {
  const uint32_t longest = std::max(width, height);
  if (!max_dimension || *max_dimension == 0 || longest <= *max_dimension) return {width, height};
  const float s = static_cast<float>(*max_dimension) / static_cast<float>(longest);
  const float w = std::round(static_cast<float>(width) * s);
  const float h = std::round(static_cast<float>(height) * s);
  return {std::max(1u, saturate_u32(w)), std::max(1u, saturate_u32(h))};
}

Size preview_size(uint32_t width, uint32_t height) {
  const double ratio = std::min(256.0 / width, 256.0 / height);
  return {std::max(1u, saturate_u32(std::round(width * ratio))), std::max(1u, saturate_u32(std::round(height * ratio)))};
}

namespace {

// Decodes `path` and hands the not yet decoded picture to `finish`, which
// must bring it into memory (the file's bytes live only until it returns).
// Damage fails the decode with the decoder's message: a conversion never
// replaces an item by a picture with holes in it.
template <class Finish>
common::Result<VImage, AugmentError> decode_then(const stdfs::path& path, Finish&& finish) {
  const std::string bytes = TRY(read_source(path));
  const std::string ext = path.has_extension() ? convert::name_extension(path.extension().string()) : "";
  const std::optional<media::PictureFormat> format = media::format_for_extension(ext);
  if (!format) {
    return common::err(AugmentError::image_processing(
        ext.empty() ? std::string("the image format could not be determined")
                    : fmt::format("the image format \"{}\" is not supported", ext)));
  }
  auto lazy = media::open_picture(*format, bytes, media::Damage::Refuse);
  if (!lazy) return common::err(AugmentError::image_processing(std::move(lazy).error()));
  try {
    return finish(std::move(*lazy));
  } catch (const vips::VError& e) {
    return common::err(AugmentError::image_processing(vips_message(e)));
  }
}

}  // namespace

common::Result<VImage, AugmentError> decode_file(const stdfs::path& path) {
  return decode_then(path, [](VImage lazy) -> common::Result<VImage, AugmentError> { return lazy.copy_memory(); });
}

common::Result<std::string, AugmentError> encode_to_buffer(const VImage& picture, ImageFormat format,
                                                           uint8_t quality) {
  media::ensure_vips();
  try {
    void* buf = nullptr;
    size_t len = 0;
    const VImage clean = without_metadata(picture);
    switch (format) {
      case ImageFormat::Webp:
        clean.write_to_buffer(".webp", &buf, &len, VImage::option()->set("lossless", true)->set("strip", true));
        break;
      case ImageFormat::Jpeg: {
        VImage rgb = to_srgb8(clean);
        if (rgb.bands() > 3) rgb = rgb.extract_band(0, VImage::option()->set("n", 3));
        const int q = std::clamp<int>(quality, 1, 100);
        rgb.write_to_buffer(".jpg", &buf, &len, VImage::option()->set("Q", q)->set("strip", true));
        break;
      }
      case ImageFormat::Png:
        clean.write_to_buffer(".png", &buf, &len,
                              VImage::option()->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL)->set("strip", true));
        break;
      case ImageFormat::Gif:
        clean.write_to_buffer(".gif", &buf, &len, VImage::option()->set("strip", true));
        break;
    }
    std::string out(static_cast<const char*>(buf), len);
    g_free(buf);
    // The WebP saver writes an Exif chunk even when told to strip.
    if (format == ImageFormat::Webp) strip_webp_metadata(out);
    return out;
  } catch (const vips::VError& e) {
    return common::err(AugmentError::image_processing(vips_message(e)));
  }
}

namespace {

common::Result<VImage, AugmentError> resize_exact(const VImage& picture, Size size) {
  VImage rgba;
  try {
    rgba = to_rgba8(picture);
  } catch (const vips::VError& e) {
    return common::err(AugmentError::image_processing(fmt::format("resize source: {}", vips_message(e))));
  }
  try {
    VImage out = media::preshrink_for(rgba.premultiply(), static_cast<int>(size.width), static_cast<int>(size.height));
    const double vshrink = static_cast<double>(out.height()) / size.height;
    const double hshrink = static_cast<double>(out.width()) / size.width;
    if (vshrink > 1.0)
      out = out.reducev(vshrink, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
    if (hshrink > 1.0)
      out = out.reduceh(hshrink, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
    out = out.unpremultiply().cast(VIPS_FORMAT_UCHAR).copy_memory();
    if (static_cast<uint32_t>(out.width()) != size.width || static_cast<uint32_t>(out.height()) != size.height ||
        out.bands() != 4)
      return common::err(AugmentError::image_processing("resize output: invalid buffer"));
    return out;
  } catch (const vips::VError& e) {
    const std::string text = vips_message(e);
    if (media::is_decoder_message(text)) return common::err(AugmentError::image_processing(text));
    return common::err(AugmentError::image_processing(fmt::format("resize: {}", text)));
  }
}

common::Result<std::string, AugmentError> preview_data_url(const VImage& picture) {
  try {
    const Size size = preview_size(picture.width(), picture.height());
    VImage img = to_srgb8(picture);
    img = img.resize(static_cast<double>(size.width) / img.width(),
                     VImage::option()
                         ->set("vscale", static_cast<double>(size.height) / img.height())
                         ->set("kernel", VIPS_KERNEL_LINEAR));
    if (static_cast<uint32_t>(img.width()) != size.width || static_cast<uint32_t>(img.height()) != size.height)
      img = img.gravity(VIPS_COMPASS_DIRECTION_NORTH_WEST, size.width, size.height,
                        VImage::option()->set("extend", VIPS_EXTEND_COPY));
    void* buf = nullptr;
    size_t len = 0;
    img.write_to_buffer(".png", &buf, &len, VImage::option()->set("strip", true));
    std::string png(static_cast<const char*>(buf), len);
    g_free(buf);
    return "data:image/png;base64," + common::base64_encode(png);
  } catch (const vips::VError& e) {
    return common::err(AugmentError::image_processing(vips_message(e)));
  }
}

}  // namespace

common::Result<stash::StashItem, AugmentError> convert(const stash::StashItem& item, const stdfs::path& source,
                                                       ImageFormat format, uint8_t quality,
                                                       std::optional<uint32_t> max_dimension,
                                                       const stdfs::path& target_dir) {
  const VImage picture = TRY(decode_then(source, [&](VImage lazy) -> common::Result<VImage, AugmentError> {
    const Size size = fit_size(lazy.width(), lazy.height(), max_dimension);
    if (size.width == static_cast<uint32_t>(lazy.width()) && size.height == static_cast<uint32_t>(lazy.height()))
      return lazy.copy_memory();
    return resize_exact(lazy, size);
  }));

  const std::string name = fs::file_stem_or(source, "image") + "." + convert::output_extension(format);
  const stdfs::path out_path = TRY(fs::make_output_dir(target_dir)) / name;
  TRY(common::write_file(out_path, TRY(encode_to_buffer(picture, format, quality))));
  const uint64_t size_bytes = common::size_or_zero(out_path);

  stash::StashItem out = fs::replacement_item(item, stash::StashItemKind::Image, name, out_path, size_bytes);
  out.preview = TRY(preview_data_url(picture));
  out.mime_type = stash::types::infer_mime_type(name);
  return out;
}

}  // namespace augment::image
