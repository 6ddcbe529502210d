#include "media/picture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "media/bmp.h"
#include "media/vips.h"

namespace media {

using vips::VImage;

namespace {

common::Result<VImage, std::string> decode_bmp_file(int fd) {
  auto bytes = common::read_all(fd);
  if (!bytes) return common::err(bytes.error().message);
  auto raw = bytes->compare(0, 2, "BM") == 0 ? decode_bmp(*bytes) : std::nullopt;
  if (!raw) return common::err(std::string("BMP decode failed: not a valid BMP file"));
  try {
    VImage img = VImage::new_from_memory(raw->pixels.data(), raw->pixels.size(), static_cast<int>(raw->width),
                                         static_cast<int>(raw->height), 4, VIPS_FORMAT_UCHAR);
    return img.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)).copy_memory();
  } catch (const vips::VError& e) {
    return common::err(vips_message(e));
  }
}

}  // namespace

std::optional<Codec> codec_for_extension(std::string_view ext) {
  if (ext == "png") return Codec::Png;
  if (ext == "jpg" || ext == "jpeg") return Codec::Jpeg;
  if (ext == "gif") return Codec::Gif;
  if (ext == "webp") return Codec::Webp;
  if (ext == "bmp") return Codec::Bmp;
  return std::nullopt;
}

common::Result<common::Fd, std::string> open_for_reading(const std::filesystem::path& path) {
  auto fd = common::open_file(path, O_RDONLY | O_NOCTTY);
  if (!fd) return common::err(std::move(fd).error().message);
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return common::err(common::IoError::last().message);
  if (S_ISDIR(st.st_mode)) return common::err(common::IoError::from_errno(EISDIR).message);
  return std::move(*fd);
}

common::Result<VImage, std::string> open_picture(const std::filesystem::path& path, Codec codec, int shrink) {
  if (!ensure_vips()) return common::err(std::string("the image library could not start"));
  auto fd = open_for_reading(path);
  if (!fd) return common::err(std::move(fd).error());
  if (codec == Codec::Bmp) return decode_bmp_file(fd->get());

  try {
    // The source holds a descriptor of its own; ours closes on return.
    vips::VSource source = vips::VSource::new_from_descriptor(fd->get());
    auto options = [] {
      return VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
    };
    if (codec == Codec::Png) return VImage::pngload_source(source, options());
    if (codec == Codec::Gif) return VImage::gifload_source(source, options());
    if (codec == Codec::Jpeg) {
      return VImage::jpegload_source(source, shrink > 1 ? options()->set("shrink", shrink) : options());
    }
    return VImage::webpload_source(source, shrink > 1 ? options()->set("scale", 1.0 / shrink) : options());
  } catch (const vips::VError& e) {
    return common::err(vips_message(e));
  }
}

int load_shrink(Codec codec, int width, int height, int to_width, int to_height) {
  if (codec != Codec::Jpeg && codec != Codec::Webp) return 1;
  if (to_width <= 0 || to_height <= 0) return 1;
  const double factor = std::min(static_cast<double>(width) / to_width, static_cast<double>(height) / to_height);
  const double left = codec == Codec::Jpeg ? 2.0 : 4.0;
  for (int shrink : {8, 4, 2}) {
    if (factor >= left * shrink) return shrink;
  }
  return 1;
}

common::Result<Shrunk, std::string> open_shrunk(const std::filesystem::path& path, Codec codec, const VImage& header,
                                                int to_width, int to_height) {
  const int shrink = load_shrink(codec, header.width(), header.height(), to_width, to_height);
  if (shrink == 1) {
    return Shrunk{header, static_cast<double>(header.width()), static_cast<double>(header.height())};
  }
  VImage image = TRY(open_picture(path, codec, shrink));
  // WebP scales to whole pixels itself; JPEG rounds a part block up.
  if (codec == Codec::Jpeg) {
    return Shrunk{image, static_cast<double>(header.width()) / shrink, static_cast<double>(header.height()) / shrink};
  }
  return Shrunk{image, static_cast<double>(image.width()), static_cast<double>(image.height())};
}

VImage to_srgb8(const VImage& picture) {
  VImage img = picture;
  if (img.interpretation() != VIPS_INTERPRETATION_sRGB || img.format() != VIPS_FORMAT_UCHAR)
    img = img.colourspace(VIPS_INTERPRETATION_sRGB);
  if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
  return img;
}

VImage resize_lanczos3(const VImage& picture, int width, int height, double from_width, double from_height) {
  const bool alpha = picture.has_alpha();
  VImage img = alpha ? picture.premultiply() : picture;
  const double hshrink = (from_width > 0 ? from_width : img.width()) / width;
  const double vshrink = (from_height > 0 ? from_height : img.height()) / height;
  if (hshrink >= 1.0 && vshrink >= 1.0) {
    // Across first: the vertical pass then works on the narrower lines.
    if (hshrink != 1.0) img = img.reduceh(hshrink, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
    if (vshrink != 1.0) img = img.reducev(vshrink, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
  } else {
    img = img.resize(1.0 / hshrink, VImage::option()
                                        ->set("vscale", 1.0 / vshrink)
                                        ->set("kernel", VIPS_KERNEL_LANCZOS3)
                                        ->set("gap", 0.0));
  }
  // The filters round the size on their own; make it the one asked for.
  if (img.width() != width || img.height() != height)
    img = img.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  if (alpha) img = img.unpremultiply().rint().cast(VIPS_FORMAT_UCHAR);
  return img;
}

std::string vips_message(const vips::VError& error) {
  // The error was copied when it was thrown; the library's buffer would
  // otherwise keep it in front of the next one.
  vips_error_clear();
  std::string text = error.what();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace media
