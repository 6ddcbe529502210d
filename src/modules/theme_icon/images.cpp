/*
 * Turns image data in memory into RGBA bitmaps. SVG goes through librsvg onto a cairo surface and
 * comes out premultiplied; PNG goes through a GdkPixbuf loader and comes out with straight alpha,
 * and the bitmap's flag tells later code which it holds. The tray glyph is taken from the PNG,
 * with the SVG as its fallback. The functions share no state, and each releases its library
 * objects on every way out.
 */
#include "modules/theme_icon/images.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>

#include "common/log.h"
#include "modules/theme_icon/assets.h"

namespace theme_icon {

std::optional<IconBitmap> rasterise_svg(std::span<const unsigned char> svg, uint32_t size) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(svg.data(), svg.size(), &error);
  if (!handle) {
    common::log::warn(kLogTarget,
              "theme_icon: SVG parse failed ({}px): {} -- check for '--' inside XML comments, stray tags, or missing "
              "xmlns on root",
              size, error ? error->message : "unknown error");
    g_clear_error(&error);
    return std::nullopt;
  }
  double w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    // No width or height: the view box gives the proportions.
    gboolean has_w = FALSE, has_h = FALSE, has_vb = FALSE;
    RsvgLength lw{}, lh{};
    RsvgRectangle vb{};
    rsvg_handle_get_intrinsic_dimensions(handle, &has_w, &lw, &has_h, &lh, &has_vb, &vb);
    if (has_vb) {
      w = vb.width;
      h = vb.height;
    }
  }
  // std::max returns its first argument when the comparison fails, as it does with NaN, so a NaN
  // width would win and has to be tested for. A NaN height loses by itself.
  double longer = std::isnan(w) ? h : std::max(w, h);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size), static_cast<int>(size));
  // Written as !(longer > 0) so that NaN is refused as well as zero. cairo returns a surface
  // object even when it fails and reports through its status, so destroying it below is valid in
  // both cases.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || !(longer > 0)) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      common::log::warn(kLogTarget, "theme_icon: pixmap allocation failed for {}x{} -- system out of memory? falling back to caller default",
                size, size);
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return std::nullopt;
  }
  double s = size / longer;
  // The shorter side is centred: a 100 x 50 drawing at size 200 has scale 2 and gets a 200 x 100
  // viewport at x 0, y 50.
  RsvgRectangle viewport{(size - w * s) / 2, (size - h * s) / 2, w * s, h * s};
  cairo_t* cr = cairo_create(surface);
  bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  // The context and the handle are released before the result is looked at, so the failure branch
  // has just the error and the surface left to free.
  cairo_destroy(cr);
  g_object_unref(handle);
  if (!drawn) {
    common::log::warn(kLogTarget, "theme_icon: SVG render failed ({}px): {}", size, error ? error->message : "unknown error");
    g_clear_error(&error);
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  // cairo requires a flush before the surface's memory is read directly, as drawing may still be
  // pending.
  cairo_surface_flush(surface);

  // cairo holds premultiplied B, G, R, A in native-endian words.
  IconBitmap out{std::vector<uint8_t>(size_t{size} * size * 4), size, size, true};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  bool any = false;
  for (uint32_t y = 0; y < size; ++y) {
    // Reading whole 32-bit words makes the shifts below right on either byte order: 0x80402010 is
    // alpha 0x80, red 0x40, green 0x20, blue 0x10. The stride is in bytes, so it is added before
    // the cast.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (uint32_t x = 0; x < size; ++x) {
      uint32_t px = row[x];
      uint8_t* o = &out.pixels[(size_t{y} * size + x) * 4];
      o[0] = static_cast<uint8_t>(px >> 16);
      o[1] = static_cast<uint8_t>(px >> 8);
      o[2] = static_cast<uint8_t>(px);
      o[3] = static_cast<uint8_t>(px >> 24);
      any = any || o[3] != 0;
    }
  }
  cairo_surface_destroy(surface);
  // A drawing that left no visible pixel counts as a failure, so tray_template_image does not hand
  // out an invisible glyph.
  if (!any) {
    common::log::warn(kLogTarget,
              "theme_icon: rasterisation produced an all-transparent {}x{} pixmap -- SVG tree rendered nothing. Check "
              "viewBox vs path coords; returning None so callers can fall back instead of flashing a blank icon",
              size, size);
    return std::nullopt;
  }
  return out;
}

common::Result<IconBitmap, std::string> decode_png(std::span<const unsigned char> png) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  // The first step that fails sets the error and skips the rest. Closing belongs to the decoding:
  // it tells the loader that the data has ended, and data cut short is reported there.
  if (loader && gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns its pixbuf. gdk_pixbuf_add_alpha returns a new one with four channels, which
    // stays valid after the loader is released and lets the copy below count on four bytes per
    // pixel.
    GdkPixbuf* rgba = pb ? gdk_pixbuf_add_alpha(pb, FALSE, 0, 0, 0) : nullptr;
    g_object_unref(loader);
    if (!rgba) return common::err(std::string("no image in PNG data"));
    IconBitmap out;
    out.width = static_cast<uint32_t>(gdk_pixbuf_get_width(rgba));
    out.height = static_cast<uint32_t>(gdk_pixbuf_get_height(rgba));
    out.pixels.resize(size_t{out.width} * out.height * 4);
    const guchar* src = gdk_pixbuf_get_pixels(rgba);
    int stride = gdk_pixbuf_get_rowstride(rgba);
    for (uint32_t y = 0; y < out.height; ++y) {
      // Copied row by row to drop the padding at the end of the pixbuf's rows. The premultiplied
      // flag keeps its default of false, as pixbufs hold straight alpha.
      std::copy_n(src + static_cast<size_t>(y) * stride, size_t{out.width} * 4, out.pixels.data() + size_t{y} * out.width * 4);
    }
    g_object_unref(rgba);
    return out;
  }
  std::string text = error ? error->message : "PNG decoder unavailable";
  g_clear_error(&error);
  if (loader) {
    // GdkPixbuf expects a loader to be closed before its last reference goes, also after a failed
    // write. The first error is already saved, so this one is not asked for.
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
  }
  return common::err(std::move(text));
}

std::optional<IconBitmap> tray_template_image() {
  auto png = decode_png(TRAY_TEMPLATE_PNG);
  if (png) {
    common::log::info(kLogTarget, "theme_icon: tray template loaded from pre-rendered PNG ({}x{})", png->width, png->height);
    return std::move(png).value();
  }
  common::log::warn(kLogTarget, "theme_icon: PNG decode failed: {}", png.error());
  common::log::warn(kLogTarget,
            "theme_icon: pre-rendered tray-template.png failed to decode; falling back to runtime SVG rasterisation. "
            "Re-run scripts/regenerate-icons to refresh the PNG asset.");
  // This image is premultiplied where the PNG's is straight. The flag travels with it, so code
  // using the result must go by the flag.
  if (auto svg = rasterise_svg(TRAY_TEMPLATE_SVG, TRAY_TEMPLATE_PX)) {
    common::log::info(kLogTarget, "theme_icon: tray template rasterised from SVG at runtime ({}x{})", svg->width, svg->height);
    return svg;
  }
  common::log::error(kLogTarget,
             "theme_icon: BOTH tray template paths failed (PNG decode AND SVG rasterise). Caller will fall back to "
             "default_window_icon, which is coloured and violates the status-area icon guidelines. Check "
             "icons/themed/tray-template.{{png,svg}} in the bundle.");
  return std::nullopt;
}

}  // namespace theme_icon
