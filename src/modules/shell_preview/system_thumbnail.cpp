#include "modules/shell_preview/system_thumbnail.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>
#include <vips/vips8>

#include "common/utf8.h"
#include "media/vips.h"
#include "modules/shell_preview/icon_theme.h"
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
    return std::nullopt;
  }
}

std::optional<NativePreview> image_thumbnail(const std::string& path, uint32_t box) {
  try {
    return from_picture(VImage::new_from_file(path.c_str()).copy_memory(), box);
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

std::optional<NativePreview> png_thumbnail(const std::string& png, uint32_t box) {
  try {
    return from_picture(VImage::new_from_buffer(png, "").copy_memory(), box);
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

std::optional<NativePreview> svg_icon(const std::string& path, uint32_t box) {
  RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), nullptr);
  if (handle == nullptr) return std::nullopt;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(box), static_cast<int>(box));
  std::optional<NativePreview> out;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, static_cast<double>(box), static_cast<double>(box)};
    const bool ok = rsvg_handle_render_document(handle, cr, &viewport, nullptr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (ok)
      out = from_cairo_argb32(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), box, box);
  }
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return out;
}

}  // namespace

std::optional<NativePreview> generate(const std::string& path, uint32_t target_px) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !common::is_valid_utf8(path)) return std::nullopt;
  media::ensure_vips();
  const uint32_t box = std::max(1u, target_px);
  const std::string type = content_type_of(path);

  if (S_ISREG(st.st_mode) && type.rfind("image/", 0) == 0 && type != "image/svg+xml") {
    if (auto preview = image_thumbnail(path, box)) return preview;
  }
  if (S_ISREG(st.st_mode)) {
    if (auto png = thumbnailers::run_for(path, type, box, kThumbnailerWait)) {
      if (auto preview = png_thumbnail(*png, box)) return preview;
    }
  }
  auto icon = icon_theme::find_icon(icon_theme::icon_names(type), box);
  if (!icon) return std::nullopt;
  if (icon->extension() == ".svg") return svg_icon(icon->string(), box);
  return image_thumbnail(icon->string(), box);
}

}  // namespace shell_preview::system
