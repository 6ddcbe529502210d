/*
 * Supplies the cache's workers with their building blocks: a limit on how many run, a key for the
 * state of a file, and two ways to a finished pixmap. A staged image goes from extension to
 * format, through a check of the open file, to a decode fitted into 512 pixels and then to_pixmap.
 * A native preview arrives as premultiplied bytes and just has its channels reordered. The worker
 * count is the one piece of shared state and is atomic, so no lock is needed here.
 */
#include "modules/native_dock/thumbnails/previews.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "common/file.h"
#include "media/picture.h"

namespace native_dock::thumbnails {

namespace {

// Digits come out lowest first and are reversed at the end: 120 is gathered as "021". The do-while
// lets zero give "0" instead of an empty string.
std::string decimal(unsigned __int128 v) {
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::optional<media::PictureFormat> decoder_for(const std::string& path) {
  std::string_view name = path;
  // Folders are cut off first, so a dot in "/a.b/pic" is not taken for the start of an extension.
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  using F = media::PictureFormat;
  if (ext == "png" || ext == "apng") return F::Png;
  if (ext == "jpg" || ext == "jpeg" || ext == "jfif") return F::Jpeg;
  if (ext == "gif") return F::Gif;
  if (ext == "webp") return F::Webp;
  if (ext == "bmp") return F::Bmp;
  return std::nullopt;
}

}  // namespace

std::optional<PreviewWorkerSlot> PreviewWorkerSlot::reserve() {
  // fetch_add returns the count before the increase: with two workers running the third caller
  // sees 2, undoes its increase and gets nothing. Adding first keeps two callers from both taking
  // the last place.
  if (ACTIVE_PREVIEW_WORKERS.fetch_add(1) >= kMaxPreviewWorkers) {
    ACTIVE_PREVIEW_WORKERS.fetch_sub(1);
    return std::nullopt;
  }
  return PreviewWorkerSlot();
}

PreviewWorkerSlot::~PreviewWorkerSlot() {
  // A slot that has been moved from no longer holds the place, so one reservation is given back
  // once.
  if (held_) ACTIVE_PREVIEW_WORKERS.fetch_sub(1);
}

std::optional<std::string> highres_fingerprint(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // The product is formed in 128 bits because large second counts would overflow 64. With 5 s, 7
  // ns and 10 bytes the result is "5000000007-10".
  __int128 ns = static_cast<__int128>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  unsigned __int128 mtime = ns < 0 ? 0 : static_cast<unsigned __int128>(ns);
  return decimal(mtime) + "-" + std::to_string(static_cast<uint64_t>(st.st_size));
}

Size fit_within(Size source, uint32_t side) {
  if (source.width <= side && source.height <= side) return source;
  const float f = static_cast<float>(side);
  // The smaller ratio makes both sides fit: 1024 x 768 into 512 gives 0.5 and so 512 x 384. For
  // 2000 x 1 the height comes to 0.256, which rounds to 0 and is raised to 1.
  float s = std::min(f / static_cast<float>(source.width), f / static_cast<float>(source.height));
  auto round_side = [](float v) {
    float r = std::round(v);
    return r < 1.0f ? 1u : static_cast<uint32_t>(r);
  };
  return {round_side(static_cast<float>(source.width) * s), round_side(static_cast<float>(source.height) * s)};
}

SharedPixmap decode_highres(const std::string& path) {
  auto format = decoder_for(path);
  if (!format) return nullptr;
  auto fd = common::open_file(path, O_RDONLY | O_NOCTTY);
  // The check and the read share one descriptor, so both see the same file even if the path is
  // replaced in between.
  if (!fd || !media::check_picture_file(fd->get(), *format)) return nullptr;
  auto bytes = common::read_all(fd->get());
  if (!bytes || bytes->empty()) return nullptr;
  auto decoded = media::fitted_rgba(*format, *bytes, [](media::PictureSize source) {
    const Size fitted = fit_within({source.width, source.height}, kPreviewSide);
    return media::PictureSize{fitted.width, fitted.height};
  });
  if (!decoded) return nullptr;
  auto pixmap = to_pixmap(RgbaImage{std::move(decoded->pixels), {decoded->width, decoded->height}});
  if (!pixmap) return nullptr;
  return std::make_shared<const render::Pixmap>(std::move(*pixmap));
}

SharedPixmap native_to_pixmap(const shell_preview::NativePreview& preview) {
  auto pm = render::Pixmap::create(preview.width, preview.height);
  if (!pm) return nullptr;
  // Widening to 64 bits before multiplying avoids a wrapped product. The row pointers below rely
  // on this exact length.
  if (preview.rgba.size() != uint64_t{preview.width} * preview.height * 4) return nullptr;
  pm->flush();
  uint8_t* data = pm->data();
  const int stride = pm->stride();
  for (uint32_t y = 0; y < preview.height; ++y) {
    const uint8_t* s = &preview.rgba[size_t{y} * preview.width * 4];
    uint8_t* d = data + static_cast<size_t>(y) * stride;
    for (uint32_t x = 0; x < preview.width; ++x, s += 4, d += 4) {
      const uint8_t a = s[3];
      // Premultiplied colour may not exceed its alpha: red 200 at alpha 100 is invalid, so the
      // whole pixel is cleared.
      if (s[0] > a || s[1] > a || s[2] > a) {
        d[0] = d[1] = d[2] = d[3] = 0;
      } else {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = a;
      }
    }
  }
  pm->mark_dirty();
  return std::make_shared<const render::Pixmap>(std::move(*pm));
}

}  // namespace native_dock::thumbnails
