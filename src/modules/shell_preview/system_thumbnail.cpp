#include "modules/shell_preview/system_thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstring>

#include <gio/gio.h>
#include <vips/vips8>

#include "common/file.h"
#include "common/utf8.h"
#include "media/picture.h"
#include "media/vips.h"
#include "modules/shell_preview/thumbnailers.h"

namespace shell_preview::system {

using vips::VImage;

namespace {

std::string content_type_of(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr,
                                      nullptr);
  std::string type = "application/octet-stream";
  if (info != nullptr) {
    if (const char* t = g_file_info_get_content_type(info)) type = t;
    g_object_unref(info);
  }
  g_object_unref(file);
  return type;
}

// Straight 8-bit RGBA of a picture fitted into the box, then premultiplied.
std::optional<NativePreview> from_picture(VImage img, uint32_t box) {
  try {
    img = img.thumbnail_image(static_cast<int>(box),
                              VImage::option()->set("height", static_cast<int>(box))->set("size", VIPS_SIZE_DOWN));
    if (img.interpretation() != VIPS_INTERPRETATION_sRGB || img.format() != VIPS_FORMAT_UCHAR)
      img = img.colourspace(VIPS_INTERPRETATION_sRGB);
    if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
    if (img.bands() == 3) img = img.bandjoin_const({255});
    if (img.bands() != 4) return std::nullopt;
    size_t size = 0;
    auto* bytes = static_cast<uint8_t*>(img.write_to_memory(&size));
    std::vector<uint8_t> rgba(bytes, bytes + size);
    g_free(bytes);
    return premultiplied(std::move(rgba), static_cast<uint32_t>(img.width()), static_cast<uint32_t>(img.height()));
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

// A picture's preview, or why there is none. A picture whose header was
// refused (above the pixel budget, impossible fields) is handed to no other
// decoder either.
struct Picture {
  std::optional<NativePreview> preview;
  bool refused = false;
};

// One of our formats goes through their header checks before decoding; any
// other that vips knows is held to the same pixel budget once vips has read
// its header, before its pixels are decoded.
Picture picture(media::PictureFormat format, const std::string& bytes, uint32_t box) {
  if (!media::check_picture(format, bytes, media::Damage::Tolerate)) return {std::nullopt, true};
  auto opened = media::open_picture(format, bytes, media::Damage::Tolerate);
  if (!opened) return {};
  try {
    return {from_picture(opened->copy_memory(), box)};
  } catch (const vips::VError&) {
    vips_error_clear();
    return {};
  }
}

Picture other_picture(VImage (*open)(const std::string&), const std::string& source, uint32_t box) {
  try {
    VImage lazy = open(source);
    if (!media::within_pixel_budget(lazy.width(), lazy.height())) return {std::nullopt, true};
    return {from_picture(lazy.copy_memory(), box)};
  } catch (const vips::VError&) {
    vips_error_clear();
    return {};
  }
}

Picture picture_of_bytes(const std::string& bytes, uint32_t box) {
  if (auto format = media::sniff_format(bytes)) return picture(*format, bytes, box);
  return other_picture([](const std::string& b) { return VImage::new_from_buffer(b, ""); }, bytes, box);
}

// Whether the file's name gives it one of our formats.
bool named_as_ours(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (ext.empty()) return false;
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return media::format_for_extension(ext.substr(1)).has_value();
}

// Only our formats are read whole, once their header is checked from the
// first bytes; vips reads any other as it needs. A file named as one of ours
// whose first bytes are none of them is refused: other decoders could read
// all of it to find out.
Picture picture_of_file(const std::string& path, uint32_t box) {
  auto fd = common::open_file(path, O_RDONLY);
  if (!fd) return {};
  auto head = common::read_up_to(fd->get(), 16);
  if (!head) return {};
  if (auto format = media::sniff_format(*head)) {
    if (!media::check_picture_file(fd->get(), *format)) return {std::nullopt, true};
    auto bytes = common::read_file(path);
    if (!bytes) return {};
    return picture(*format, *bytes, box);
  }
  if (named_as_ours(path)) return {std::nullopt, true};
  return other_picture([](const std::string& p) { return VImage::new_from_file(p.c_str()); }, path, box);
}

}  // namespace

std::optional<NativePreview> generate(const std::string& path, uint32_t target_px) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !common::is_valid_utf8(path)) return std::nullopt;
  media::ensure_vips();
  const uint32_t box = std::max(1u, target_px);
  const std::string type = content_type_of(path);

  bool refused = false;
  if (S_ISREG(st.st_mode) && type.rfind("image/", 0) == 0 && type != "image/svg+xml") {
    Picture shown = picture_of_file(path, box);
    if (shown.preview) return shown.preview;
    refused = shown.refused;
  }
  if (S_ISREG(st.st_mode) && !refused) {
    if (auto png = thumbnailers::run_for(path, type, box, kThumbnailerWait)) {
      if (auto preview = picture_of_bytes(*png, box).preview) return preview;
    }
  }
  // The icon of the type is no preview: the caller shows its own stand-in.
  return std::nullopt;
}

}  // namespace shell_preview::system
