/*
 * Turns encoded pictures into PNG or 8-bit RGBA, resampled, at their own size or fitted into a
 * box, and raw pixels into PNG. The fitted functions open the picture for its size, ask size_for,
 * and let open_shrunk open it again when the codec can decode it smaller. libvips runs a chain of
 * steps only when its pixels are written out, so damage can surface at the last step as an
 * exception, and the try blocks have to reach that far. The boxed functions choose a path by the
 * leading bytes and report a refused header apart from a failed decode.
 */
#include "media/picture.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/file.h"
#include "media/vips.h"
#include "media/vips_picture.h"

namespace media {

using vips::VImage;

namespace {

// The whole of an 8-bit RGBA picture in memory; none when it is not one.
std::optional<RgbaImage> rgba_of(const VImage& picture) {
  if (picture.bands() != 4 || picture.format() != VIPS_FORMAT_UCHAR) return std::nullopt;
  size_t len = 0;
  void* mem = picture.write_to_memory(&len);
  RgbaImage image;
  image.width = static_cast<uint32_t>(picture.width());
  image.height = static_cast<uint32_t>(picture.height());
  // Starting from size_t keeps the product from wrapping at 32 bits. A length that does not fit
  // the sides gives none rather than a partly filled picture.
  const bool whole = mem && len == size_t{image.width} * image.height * 4;
  if (whole) image.pixels.assign(static_cast<uint8_t*>(mem), static_cast<uint8_t*>(mem) + len);
  g_free(mem);
  if (!whole) return std::nullopt;
  return image;
}

}  // namespace

std::optional<std::string> fitted_png(PictureFormat format, std::string_view bytes, const SizeFor& size_for) {
  // The header gives the size; JPEG and WebP are then decoded already
  // shrunk, to a few times the wanted size, for the filter to finish.
  auto header = open_picture(format, bytes, Damage::Tolerate);
  if (!header) return std::nullopt;
  const PictureSize size =
      size_for({static_cast<uint32_t>(header->width()), static_cast<uint32_t>(header->height())});
  const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
  auto decoded = open_shrunk(format, bytes, Damage::Tolerate, *header, w, h);
  if (!decoded) return std::nullopt;
  try {
    VImage thumb = resize_lanczos3(to_srgb8(decoded->image), w, h, decoded->width, decoded->height);
    if (thumb.bands() == 3) thumb = thumb.bandjoin_const({255});
    if (thumb.bands() != 4) return std::nullopt;
    void* png = nullptr;
    size_t png_size = 0;
    // The whole chain, decoding included, runs in this call. The buffer it returns belongs to the
    // caller, so it is copied into result and then freed with g_free.
    thumb.write_to_buffer(".png", &png, &png_size, VImage::option()->set("compression", 6));
    std::string result(static_cast<const char*>(png), png_size);
    g_free(png);
    return result;
  } catch (const vips::VError& e) {
    vips_error_text(e, "");  // clears the library's error buffer
    return std::nullopt;
  }
}

std::optional<RgbaImage> fitted_rgba(PictureFormat format, std::string_view bytes, const SizeFor& size_for) {
  // Pixels are decoded line by line as the resampler asks for them; the
  // whole picture is never held at its full size.
  auto header = open_picture(format, bytes, Damage::Tolerate);
  if (!header) return std::nullopt;
  const PictureSize source{static_cast<uint32_t>(header->width()), static_cast<uint32_t>(header->height())};
  const PictureSize fitted = size_for(source);
  try {
    VImage picture;
    if (fitted == source) {
      // The image opened for its header still has its pixel pass ahead of it, so it is used
      // without a second open or any filtering.
      picture = to_srgb8(*header);
    } else {
      const int w = static_cast<int>(fitted.width), h = static_cast<int>(fitted.height);
      auto shrunk = open_shrunk(format, bytes, Damage::Tolerate, *header, w, h);
      if (!shrunk) return std::nullopt;
      picture = resize_lanczos3(to_srgb8(shrunk->image), w, h, shrunk->width, shrunk->height);
    }
    if (picture.bands() == 1 || picture.bands() == 2) picture = picture.colourspace(VIPS_INTERPRETATION_sRGB);
    if (picture.bands() == 3) picture = picture.bandjoin_const({255});
    // rgba_of pulls the pixels, so it has to be called inside the try.
    return rgba_of(picture);
  } catch (const vips::VError& e) {
    vips_error_text(e, "");  // clears the library's error buffer
    return std::nullopt;
  }
}

std::optional<RgbaImage> decode_png_rgba(std::string_view bytes, uint64_t max_pixels) {
  // The header is read first: a picture beyond the budget is not decoded.
  auto size = check_picture(PictureFormat::Png, bytes, Damage::Tolerate);
  // The 64-bit product cannot wrap for 32-bit sides. check_picture has already applied
  // kPixelBudget, so a larger max_pixels does not raise that limit.
  if (!size || uint64_t{size->width} * size->height > max_pixels) return std::nullopt;
  if (!ensure_vips()) return std::nullopt;
  VipsImage* in = nullptr;
  if (vips_pngload_buffer(const_cast<char*>(bytes.data()), bytes.size(), &in, "fail_on", VIPS_FAIL_ON_ERROR,
                          nullptr) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  // Any colour space and depth to 8-bit sRGB with alpha.
  VipsImage* srgb = nullptr;
  VipsImage* with_alpha = nullptr;
  VipsImage* bytes8 = nullptr;
  // From here each step runs only when the one before it worked. A pointer not reached stays null,
  // and the release loop below skips it.
  bool ok = vips_colourspace(in, &srgb, VIPS_INTERPRETATION_sRGB, nullptr) == 0;
  if (ok) {
    if (vips_image_hasalpha(srgb)) {
      with_alpha = srgb;
      // srgb and with_alpha now name the same image, and the loop below unrefs both, so the second
      // name needs a reference of its own.
      g_object_ref(with_alpha);
    } else {
      ok = vips_bandjoin_const1(srgb, &with_alpha, 255.0, nullptr) == 0;
    }
  }
  if (ok) ok = vips_cast(with_alpha, &bytes8, VIPS_FORMAT_UCHAR, nullptr) == 0;
  std::optional<RgbaImage> out;
  if (ok && vips_image_get_bands(bytes8) == 4) {
    size_t len = 0;
    void* mem = vips_image_write_to_memory(bytes8, &len);
    RgbaImage image;
    image.width = static_cast<uint32_t>(vips_image_get_width(bytes8));
    image.height = static_cast<uint32_t>(vips_image_get_height(bytes8));
    if (mem && len == size_t{image.width} * image.height * 4) {
      auto* p = static_cast<uint8_t*>(mem);
      image.pixels.assign(p, p + len);
      out = std::move(image);
    }
    g_free(mem);
  }
  for (VipsImage* i : {in, srgb, with_alpha, bytes8}) {
    if (i) g_object_unref(i);
  }
  vips_error_clear();
  return out;
}

common::Result<std::string, std::string> encode_png(std::string_view pixels, uint32_t width, uint32_t height,
                                                    int bands, std::string_view fallback) {
  if (!ensure_vips()) return common::err(std::string("the image library could not start"));
  try {
    VImage img = VImage::new_from_memory(const_cast<char*>(pixels.data()), pixels.size(), static_cast<int>(width),
                                         static_cast<int>(height), bands, VIPS_FORMAT_UCHAR);
    // Raw memory carries no colour meaning, so it is set here: one band is grey, more are sRGB.
    img = img.copy(
        VImage::option()->set("interpretation", bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
    void* buf = nullptr;
    size_t len = 0;
    img.write_to_buffer(".png", &buf, &len);
    std::string png(static_cast<const char*>(buf), len);
    g_free(buf);
    return png;
  } catch (const vips::VError& e) {
    return common::err(vips_error_text(e, fallback));
  }
}

namespace {

// Straight 8-bit RGBA of a picture fitted into the box.
std::optional<RgbaImage> in_box(VImage img, uint32_t box) {
  try {
    // VIPS_SIZE_DOWN never enlarges: with a box of 200, 800 x 400 becomes 200 x 100 and 40 x 30
    // stays as it is.
    img = img.thumbnail_image(static_cast<int>(box),
                              VImage::option()->set("height", static_cast<int>(box))->set("size", VIPS_SIZE_DOWN));
    if (img.interpretation() != VIPS_INTERPRETATION_sRGB || img.format() != VIPS_FORMAT_UCHAR)
      img = img.colourspace(VIPS_INTERPRETATION_sRGB);
    if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
    if (img.bands() == 3) img = img.bandjoin_const({255});
    if (img.bands() != 4) return std::nullopt;
    size_t size = 0;
    auto* bytes = static_cast<uint8_t*>(img.write_to_memory(&size));
    RgbaImage rgba{static_cast<uint32_t>(img.width()), static_cast<uint32_t>(img.height()),
                   std::vector<uint8_t>(bytes, bytes + size)};
    g_free(bytes);
    return rgba;
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

// One of our formats goes through their header checks before decoding.
BoxedPicture ours_in_box(PictureFormat format, const std::string& bytes, uint32_t box) {
  // open_picture makes this check again; doing it here first tells a refused header, which sets
  // refused, from a failed decode, which leaves it false.
  if (!check_picture(format, bytes, Damage::Tolerate)) return {std::nullopt, true};
  auto opened = open_picture(format, bytes, Damage::Tolerate);
  if (!opened) return {};
  // JPEG and WebP decode straight at a fraction of their size when the box
  // is much smaller.
  auto shrunk = open_shrunk(format, bytes, Damage::Tolerate, *opened, static_cast<int>(box), static_cast<int>(box));
  if (!shrunk) return {};
  try {
    // copy_memory decodes everything first, so thumbnail_image reads from memory and not from a
    // loader that gives its lines once, top to bottom. A 4000 x 3000 JPEG for a box of 256 arrives
    // here at shrink 4, as 1000 x 750.
    return {in_box(shrunk->image.copy_memory(), box)};
  } catch (const vips::VError&) {
    vips_error_clear();
    return {};
  }
}

// Any other that vips knows is held to the same pixel budget once vips has
// read its header, before its pixels are decoded.
BoxedPicture other_in_box(VImage (*open)(const std::string&), const std::string& source, uint32_t box) {
  try {
    VImage lazy = open(source);
    // The test has to come before copy_memory, which allocates and decodes the full size.
    if (!within_pixel_budget(lazy.width(), lazy.height())) return {std::nullopt, true};
    return {in_box(lazy.copy_memory(), box)};
  } catch (const vips::VError&) {
    vips_error_clear();
    return {};
  }
}

// Whether the file's name gives it one of our formats.
bool named_as_ours(const std::string& path) {
  // The extension keeps its dot: photo.JPG gives .JPG, then .jpg, and substr(1) leaves jpg.
  std::string ext = std::filesystem::path(path).extension().string();
  if (ext.empty()) return false;
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return format_for_extension(ext.substr(1)).has_value();
}

}  // namespace

BoxedPicture boxed_picture_of_bytes(const std::string& bytes, uint32_t box) {
  ensure_vips();
  if (auto format = sniff_format(bytes)) return ours_in_box(*format, bytes, box);
  return other_in_box([](const std::string& b) { return VImage::new_from_buffer(b, ""); }, bytes, box);
}

BoxedPicture boxed_picture_of_file(const std::string& path, uint32_t box) {
  ensure_vips();
  auto fd = common::open_file(path, O_RDONLY);
  if (!fd) return {};
  auto head = common::read_up_to(fd->get(), 16);
  if (!head) return {};
  if (auto format = sniff_format(*head)) {
    // The first bytes are judged before the rest is read; read_picture_head rewinds, so the 16
    // bytes already taken are seen again.
    if (!check_picture_file(fd->get(), *format)) return {std::nullopt, true};
    auto bytes = common::read_file(path);
    if (!bytes) return {};
    return ours_in_box(*format, *bytes, box);
  }
  // Tested only after the bytes, so a JPEG named photo.png is still decoded as a JPEG, while a
  // text file of that name is refused.
  if (named_as_ours(path)) return {std::nullopt, true};
  return other_in_box([](const std::string& p) { return VImage::new_from_file(p.c_str()); }, path, box);
}

}  // namespace media
