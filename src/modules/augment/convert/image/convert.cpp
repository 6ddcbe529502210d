/*
 * Converts a picture file to another format and builds the item that replaces the old one. convert
 * opens the source twice: first to estimate its memory need and wait on the process-wide budget,
 * then to produce the pixels. These pass through resize_exact or a plain copy into memory, and
 * from there to the encoder and the preview. Decoding is lazy, so the file's bytes must stay alive
 * until the pixels have been copied. Exceptions from vips are caught close to the calls and
 * returned as AugmentError values.
 */
#include "modules/augment/convert/image/convert.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "common/base64.h"
#include "common/file.h"
#include "media/picture.h"
#include "media/vips.h"
#include "modules/augment/convert/classify.h"
#include "modules/augment/convert/image/webp_chunks.h"
#include "modules/augment/fs_util.h"

namespace augment::image {

namespace stdfs = std::filesystem;
using vips::VImage;

namespace {

// Casting a double outside the target's range is undefined, so the ends are handled first. The
// negated test also sends NaN to 0.
uint32_t saturate_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

AugmentError image_error(std::string message) { return AugmentError::image_processing(std::move(message)); }

std::string vips_message(const vips::VError& e) { return media::vips_error_text(e, "the image library failed"); }

// A copy without the source's metadata (Exif, XMP, IPTC, colour profile,
// comments): not every saver honours "strip" for every block.
VImage without_metadata(const VImage& in) {
  // Fields are removed from this copy, so the caller's picture keeps its metadata. The name list
  // is a separate allocation, which stays valid during the removals and is freed below.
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

// A source read into memory with the format its extension names, and its
// header checked: the picture not yet decoded (but for BMP). Damage fails
// the decode with the decoder's message: a conversion never replaces an
// item by a picture with holes in it. A file that cannot be read fails with
// the system's text before the extension is looked at.
struct Source {
  // Declared before `lazy`, so on destruction the picture goes first and its bytes after it.
  std::unique_ptr<const std::string> bytes;  // what `lazy` decodes from; stays put when moved
  VImage lazy;
};

common::Result<Source, AugmentError> open_source(const stdfs::path& path) {
  auto fd = common::open_file(path, O_RDONLY | O_NOCTTY);
  if (!fd) return common::err(image_error(fd.error().message));
  auto head = media::read_picture_head(fd->get());
  if (!head) return common::err(image_error(std::move(head).error()));
  const std::string ext = path.has_extension() ? convert::name_extension(path.extension().string()) : "";
  const auto format = media::format_for_extension(ext);
  if (!format) {
    return common::err(image_error(ext.empty() ? std::string("the image format could not be determined")
                                               : fmt::format("the image format \"{}\" is not supported", ext)));
  }
  // Only a file whose first bytes show such a picture is read on.
  if (auto checked = media::check_picture_head(*format, *head); !checked) {
    return common::err(image_error(std::move(checked).error()));
  }
  auto bytes = common::read_all(fd->get());
  if (!bytes) return common::err(image_error(bytes.error().message));
  // The bytes get their final heap address before the picture is opened on them. Returning the
  // Source then moves the pointer, not the data.
  Source source{std::make_unique<const std::string>(std::move(*bytes)), VImage()};
  auto picture = media::open_picture(*format, *source.bytes, media::Damage::Refuse);
  if (!picture) return common::err(image_error(std::move(picture).error()));
  source.lazy = std::move(*picture);
  return source;
}

}  // namespace

// Only ever shrinks; no limit, or a limit of 0, keeps the size. 4000 x 3000 into 1920 scales by
// 0.48 to 1920 x 1440.
Size fit_size(uint32_t width, uint32_t height, std::optional<uint32_t> max_dimension) {
  const uint32_t longest = std::max(width, height);
  if (!max_dimension || *max_dimension == 0 || longest <= *max_dimension) return {width, height};
  const float s = static_cast<float>(*max_dimension) / static_cast<float>(longest);
  const float w = std::round(static_cast<float>(width) * s);
  const float h = std::round(static_cast<float>(height) * s);
  // A very long picture keeps at least one pixel on its short side: 10000 x 1 into 100 rounds to a
  // height of 0, raised to 1.
  return {std::max(1u, saturate_u32(w)), std::max(1u, saturate_u32(h))};
}

// Fits the longer side to 256 and, unlike fit_size, also enlarges: 64 x 32 has the ratio 4 and
// becomes 256 x 128. Both sides must be above 0, as they are divisors.
Size preview_size(uint32_t width, uint32_t height) {
  const double ratio = std::min(256.0 / width, 256.0 / height);
  return {std::max(1u, saturate_u32(std::round(width * ratio))), std::max(1u, saturate_u32(std::round(height * ratio)))};
}

common::Result<VImage, AugmentError> decode_file(const stdfs::path& path) {
  const Source source = TRY(open_source(path));
  try {
    // Decodes here, while `source` still holds the bytes. A lazy picture returned instead would
    // read from memory freed on return.
    return source.lazy.copy_memory();
  } catch (const vips::VError& e) {
    return common::err(image_error(vips_message(e)));
  }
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
        VImage rgb = media::to_srgb8(clean);
        // JPEG has no alpha channel, so bands past the third are dropped, without blending the
        // colours onto a background.
        if (rgb.bands() > 3) rgb = rgb.extract_band(0, VImage::option()->set("n", 3));
        // A quality of 0 becomes 1, and 200 becomes 100.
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
    // vips allocated the buffer through GLib, so it is copied into a string and released with
    // g_free rather than delete.
    std::string out(static_cast<const char*>(buf), len);
    g_free(buf);
    // The WebP saver writes an Exif chunk even when told to strip.
    if (format == ImageFormat::Webp) strip_webp_metadata(out);
    return out;
  } catch (const vips::VError& e) {
    return common::err(image_error(vips_message(e)));
  }
}

namespace {

// The picture fitted to `size` with Lanczos3, in memory: 8-bit sRGB, with
// alpha only when the source has it.
common::Result<VImage, AugmentError> resize_exact(const VImage& picture, Size size) {
  VImage srgb;
  try {
    // Converting first gives the filter colour in 8-bit sRGB, whatever space or depth the source
    // had.
    srgb = media::to_srgb8(picture);
  } catch (const vips::VError& e) {
    return common::err(image_error(fmt::format("resize source: {}", vips_message(e))));
  }
  VImage out;
  try {
    out = media::resize_lanczos3(srgb, static_cast<int>(size.width), static_cast<int>(size.height)).copy_memory();
  } catch (const vips::VError& e) {
    // The pixels are decoded while they are filtered: damage shows here.
    const std::string text = vips_message(e);
    // A decoder's message goes out without the "resize:" prefix, so a damaged file reports the
    // same text whether or not it is resized.
    if (media::is_decoder_message(text)) return common::err(image_error(text));
    return common::err(image_error(fmt::format("resize: {}", text)));
  }
  // The memory estimate assumes this very size and 3 or 4 bytes a pixel, so any other shape is
  // refused.
  if (static_cast<uint32_t>(out.width()) != size.width || static_cast<uint32_t>(out.height()) != size.height ||
      (out.bands() != 3 && out.bands() != 4))
    return common::err(image_error("resize output: invalid buffer"));
  return out;
}

common::Result<std::string, AugmentError> preview_data_url(const VImage& picture) {
  try {
    const Size size = preview_size(picture.width(), picture.height());
    VImage img = media::to_srgb8(picture);
    // Each axis has its own scale, because the rounded preview sides need not keep the exact ratio
    // of the source.
    img = img.resize(static_cast<double>(size.width) / img.width(),
                     VImage::option()
                         ->set("vscale", static_cast<double>(size.height) / img.height())
                         ->set("kernel", VIPS_KERNEL_LINEAR));
    // Should the resize round to another size, the picture is anchored at the top left and cut, or
    // filled out by repeating its edge pixels, to the exact size.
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
    return common::err(image_error(vips_message(e)));
  }
}

}  // namespace

// Takes a quarter of the MemAvailable line, within the floor and the cap. "MemAvailable: 8000000
// kB" gives 8000000 x 1024 / 4 = 2048000000 bytes.
uint64_t conversion_budget_bytes(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  for (size_t at = 0; at < meminfo.size();) {
    // Without a line feed find returns npos, and the minimum makes the end of the text end the
    // line. `at` then passes the size and the loop stops.
    const size_t end = std::min(meminfo.find('\n', at), meminfo.size());
    std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    uint64_t kib = 0;
    const auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), kib);
    // A bad number or another unit ends the search, and the floor applies.
    if (ec != std::errc() || std::string_view(rest, line.data() + line.size() - rest) != " kB") break;
    // Tested before multiplying, so kib * 1024 cannot overflow. The bound is 16777216 KiB, or 16
    // GiB, whose quarter is the cap itself.
    if (kib > kConversionBudgetCapBytes / 256) return kConversionBudgetCapBytes;
    return std::clamp(kib * 1024 / 4, kConversionBudgetFloorBytes, kConversionBudgetCapBytes);
  }
  return kConversionBudgetFloorBytes;
}

MemoryBudget& conversion_budget() {
  // Runs once, on the first call, and C++ makes that initialisation thread-safe. Later changes in
  // available memory do not alter the budget. An unreadable file is passed as empty text, which
  // yields the floor.
  static MemoryBudget budget([] {
    auto meminfo = common::read_file("/proc/meminfo");
    return conversion_budget_bytes(meminfo ? std::string_view(*meminfo) : std::string_view());
  }());
  return budget;
}

// Adds up the pixels held, the filters' lines, the encoder and a fixed base. A 4000 x 3000 RGB
// photo fitted to 1920 x 1440 as JPEG: 8294400 + 4608000 + 5529600 + 6291456 = 24723456 bytes.
// convert adds the source file's length on top.
uint64_t conversion_bytes(const VImage& source, Size size, ImageFormat format) {
  const uint64_t in_pixels = uint64_t{static_cast<uint32_t>(source.width())} * static_cast<uint32_t>(source.height());
  const uint64_t out_pixels = uint64_t{size.width} * size.height;
  // Equal pixel counts do not prove equal sizes: 200 x 100 and 100 x 200 match in area, so the
  // width is compared too.
  const bool resized = out_pixels != in_pixels || size.width != static_cast<uint32_t>(source.width());
  const uint64_t bands = static_cast<uint64_t>(std::max(1, source.bands()));
  uint64_t held = 0;  // the picture kept in memory until it is encoded
  uint64_t work = 0;  // what decoding and filtering hold on the way
  if (resized) {
    // resize_exact delivers 8-bit sRGB, so grey is counted as 3 bytes a pixel and grey with alpha
    // as 4.
    const uint64_t out_bands = source.has_alpha() || bands == 2 ? 4 : 3;
    held = out_pixels * out_bands;
    // Lines of the source in flight through the filters, in float with alpha.
    work = uint64_t{static_cast<uint32_t>(source.width())} * bands * (out_bands == 4 ? 4 : 1) * 384;
  } else {
    // An unresized picture keeps its own sample format: 16-bit RGB holds 3 x 2 = 6 bytes a pixel.
    held = in_pixels * bands * static_cast<uint64_t>(vips_format_sizeof(source.format()));
  }
  // The encoders' own buffers, per output pixel, and the encoded file.
  uint64_t encoder = 0;
  switch (format) {
    case ImageFormat::Webp: encoder = out_pixels * 29; break;  // lossless: hash chains, backward references
    case ImageFormat::Jpeg: encoder = out_pixels * 2; break;
    case ImageFormat::Png: encoder = out_pixels * 4; break;
    case ImageFormat::Gif: encoder = out_pixels * 12; break;   // palette search over the whole picture
  }
  return held + work + encoder + kConversionBaseBytes;
}

common::Result<stash::StashItem, AugmentError> convert(const stash::StashItem& item, const stdfs::path& source,
                                                       ImageFormat format, uint8_t quality,
                                                       std::optional<uint32_t> max_dimension,
                                                       const stdfs::path& target_dir) {
  Source opened = TRY(open_source(source));
  const uint64_t need = conversion_bytes(opened.lazy, fit_size(opened.lazy.width(), opened.lazy.height(), max_dimension),
                                   format) +
                  opened.bytes->size();
  // Only the header is needed to wait for a turn: the file is read again
  // once admitted, so the conversions waiting hold none of it.
  opened = Source{};
  // Kept in a named local until convert returns, so the share covers decoding, encoding and the
  // preview. A temporary would end with this statement.
  const MemoryBudget::Lease lease = conversion_budget().admit(need);
  opened = TRY(open_source(source));
  VImage& lazy = opened.lazy;
  // Worked out again from the second read, since the file may have changed during the wait.
  const Size size = fit_size(lazy.width(), lazy.height(), max_dimension);
  const bool resized =
      size.width != static_cast<uint32_t>(lazy.width()) || size.height != static_cast<uint32_t>(lazy.height());
  VImage picture;
  if (resized) {
    picture = TRY(resize_exact(lazy, size));
  } else {
    try {
      picture = lazy.copy_memory();
    } catch (const vips::VError& e) {
      return common::err(image_error(vips_message(e)));
    }
  }
  // `picture` now owns its pixels, so the source is let go before the encoder takes its memory.
  // The lazy picture goes first because it refers to the bytes.
  lazy = VImage();
  opened.bytes.reset();

  const std::string name = fs::file_stem_or(source, "image") + "." + convert::output_extension(format);
  const stdfs::path out_path = TRY(fs::make_output_dir(target_dir)) / name;
  // The encode is an argument of the write, so when it fails the function returns before
  // write_file is called.
  TRY(common::write_file(out_path, TRY(encode_to_buffer(picture, format, quality))));
  const uint64_t size_bytes = common::size_or_zero(out_path);

  stash::StashItem out = fs::replacement_item(item, stash::StashItemKind::Image, name, out_path, size_bytes);
  // Drawn from the converted pixels in memory, so the new file need not be decoded again.
  out.preview = TRY(preview_data_url(picture));
  out.mime_type = stash::types::infer_mime_type(name);
  return out;
}

}  // namespace augment::image
