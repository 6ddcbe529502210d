/*
 * Predicts the size of a converted picture by encoding a small version and scaling the result by
 * pixel count. The file's header gives the dimensions, from which estimate_sizes derives the
 * target and the proxy. The proxy is then decoded, shrunk by fast_shrink and passed to
 * encode_to_buffer, the encoder that real conversions use. scaled_estimate turns that length into
 * the answer.
 */
#include "modules/augment/convert/image/estimate.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "common/file.h"
#include "media/picture.h"
#include "media/vips.h"
#include "modules/augment/convert/classify.h"
#include "modules/augment/convert/image/convert.h"

namespace augment::image {

namespace {

// (w, h) scaled by s, halves away from zero, within 1..2^32-1.
uint32_t scaled_side(uint32_t side, double s) {
  const double v = std::round(static_cast<double>(side) * s);
  // Negated so that NaN also gives 1; a side never vanishes.
  if (!(v >= 1)) return 1;
  if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// A fast averaging shrink of a picture decoded for about w x h, cut to it.
vips::VImage fast_shrink(const media::Shrunk& in, uint32_t w, uint32_t h) {
  vips::VImage img = media::to_srgb8(in.image);
  // The fractional size matters when the loader has already shrunk the picture: 4001 pixels at 1/8
  // are 500.125, while the decoded width is whole. Zero means no such size is given, and the
  // picture's own is used.
  const double from_w = in.width > 0 ? in.width : img.width();
  const double from_h = in.height > 0 ? in.height : img.height();
  img = img.resize(w / from_w, vips::VImage::option()->set("vscale", h / from_h)->set("kernel", VIPS_KERNEL_LINEAR));
  // Rounding in the resize may leave an extra row or column, which is cut. A picture that came out
  // smaller stays as it is.
  const int cw = std::min<int>(img.width(), static_cast<int>(w));
  const int ch = std::min<int>(img.height(), static_cast<int>(h));
  if (cw != img.width() || ch != img.height()) img = img.extract_area(0, 0, cw, ch);
  return img;
}

}  // namespace

common::Result<uint64_t, std::string> estimate_image_bytes(const std::string& source,
                                                           const ImageTarget& target) {
  media::ensure_vips();
  const std::filesystem::path path(source);
  auto fd = common::open_file(path, O_RDONLY | O_NOCTTY);
  if (!fd) return common::err(std::move(fd).error().message);
  auto head = media::read_picture_head(fd->get());
  if (!head) return common::err(std::move(head).error());
  const std::string ext = path.has_extension() ? convert::name_extension(path.extension().string()) : "";
  const auto format = media::format_for_extension(ext);
  if (!format) {
    return common::err(ext.empty() ? std::string("the image format could not be determined")
                                   : fmt::format("the image format \"{}\" is not supported", ext));
  }
  // Only a file whose first bytes show such a picture is read on.
  TRY(media::check_picture_head(*format, *head));
  auto file = common::read_file_mapped(path);
  if (!file) return common::err(std::move(file).error().message);
  // The view points into the mapping, so `file` must live until copy_memory has decoded the
  // pixels.
  const std::string_view bytes = file->view();
  auto header = media::open_picture(*format, bytes, media::Damage::Refuse);
  if (!header) return common::err(std::move(header).error());
  const EstimateSizes sizes =
      estimate_sizes(static_cast<uint32_t>(header->width()), static_cast<uint32_t>(header->height()),
                     target.max_dimension);

  vips::VImage picture;
  try {
    if (sizes.shrink) {
      // The strongest shrink-on-load that still covers the picture: the
      // estimate needs no filter headroom.
      int shrink = 1;
      if (*format == media::PictureFormat::Jpeg || *format == media::PictureFormat::Webp) {
        // Doubles while the next step still covers the proxy, up to 8. For 4000 x 3000 and a proxy
        // of 384 x 288, the steps leave 2000 x 1500, 1000 x 750 and 500 x 375, so `shrink` ends at
        // 8. Going below the proxy would mean enlarging again.
        while (shrink < 8 && header->width() / (shrink * 2) >= static_cast<int>(sizes.pw) &&
               header->height() / (shrink * 2) >= static_cast<int>(sizes.ph))
          shrink *= 2;
      }
      media::Shrunk shrunk{*header, 0, 0};
      if (shrink > 1) {
        auto opened = media::open_picture(*format, bytes, media::Damage::Refuse, shrink);
        if (!opened) return common::err(std::move(opened).error());
        shrunk.image = std::move(*opened);
        shrunk.width = static_cast<double>(header->width()) / shrink;
        shrunk.height = static_cast<double>(header->height()) / shrink;
      }
      picture = fast_shrink(shrunk, sizes.pw, sizes.ph).copy_memory();
    } else {
      // Target, proxy and source have the same size here, so the picture is encoded whole and its
      // length needs no scaling.
      picture = header->copy_memory();
    }
  } catch (const vips::VError& e) {
    return common::err(media::vips_error_text(e, "the image could not be decoded"));
  }
  const auto encoded = encode_to_buffer(picture, target.format, target.quality);
  if (!encoded) return common::err(encoded.error().to_string());
  // Counts the pixels really encoded, which can differ from pw x ph when the resize rounded down.
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(picture.width())} * static_cast<uint32_t>(picture.height());
  return scaled_estimate(encoded->size(), pixels, uint64_t{sizes.tw} * sizes.th);
}

EstimateSizes estimate_sizes(uint32_t w, uint32_t h, std::optional<uint32_t> max_dimension) {
  EstimateSizes s;
  s.tw = w;
  s.th = h;
  const uint32_t longest = std::max(w, h);
  if (max_dimension && *max_dimension != 0 && longest > *max_dimension) {
    const double f = static_cast<double>(*max_dimension) / longest;
    s.tw = scaled_side(w, f);
    s.th = scaled_side(h, f);
  }
  s.pw = s.tw;
  s.ph = s.th;
  const uint32_t target_longest = std::max(s.tw, s.th);
  if (target_longest > 384) {
    // The proxy is scaled from the rounded target, not from the source: 1920 x 1440 gives f = 0.2
    // and 384 x 288.
    const double f = 384.0 / target_longest;
    s.pw = scaled_side(s.tw, f);
    s.ph = scaled_side(s.th, f);
    s.shrink = true;
  } else if (target_longest < longest) {
    s.shrink = true;
  }
  return s;
}

uint64_t scaled_estimate(uint64_t encoded, uint64_t picture_pixels, uint64_t target_pixels) {
  // Also keeps the division below from meeting a zero. Otherwise 20000 bytes for 384 x 288 pixels,
  // scaled to 1920 x 1440, become 20000 x 25 = 500000.
  if (picture_pixels == 0 || target_pixels < picture_pixels) return encoded;
  const unsigned __int128 q =
      static_cast<unsigned __int128>(encoded) * target_pixels / picture_pixels;
  // The quotient may not fit 64 bits even though the product fits 128, so it is capped instead of
  // wrapping.
  return q > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(q);
}

}  // namespace augment::image
