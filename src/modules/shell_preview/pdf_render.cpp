/*
 * Opens a PDF, scales its first page to the wanted size and draws it on a white cairo surface,
 * whose pixels are then copied into a preview. Each step that fails returns nothing, so the caller
 * can try another route.
 */
#include "modules/shell_preview/pdf_render.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <cairo.h>
#include <glib.h>

#include "common/utf8.h"
#include "media/pdf.h"
#include "common/log.h"

namespace shell_preview::pdf {


namespace {

constexpr std::string_view kTarget = "shell_preview";

// Rounds a length to whole pixels, at least 1. The negated test also catches NaN, and the upper
// limit is checked before the cast because converting a double out of range is undefined.
uint64_t side(double v) {
  const double r = std::round(v);
  if (!(r >= 1.0)) return 1;
  if (r >= static_cast<double>(std::numeric_limits<uint64_t>::max())) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(r);
}

}  // namespace

std::optional<NativePreview> render_pdf_first_page(const std::string& path, uint32_t target_px) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !common::is_valid_utf8(path)) return std::nullopt;

  // A relative path is resolved against the current directory before the document is opened.
  gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
  auto doc = media::pdf::Document::open(absolute);
  g_free(absolute);
  if (!doc) {
    if (doc.error().kind == media::pdf::OpenError::Kind::BadPath) {
      common::log::warn(kTarget, "pdf_render: g_filename_to_uri failed path={}", path);
    } else {
      common::log::warn(kTarget, "pdf_render: poppler_document_new_from_file failed path={} (encrypted / malformed PDF?)",
                 path);
    }
    return std::nullopt;
  }
  if (doc->page_count() <= 0) {
    common::log::warn(kTarget, "pdf_render: PDF has 0 pages path={}", path);
    return std::nullopt;
  }
  auto page = doc->page(0);
  if (!page) {
    common::log::warn(kTarget, "pdf_render: poppler_document_get_page(0) returned null path={}", path);
    return std::nullopt;
  }
  const auto [box_w, box_h] = page->size();
  if (!(box_w > 0 && box_h > 0)) return std::nullopt;
  // The smaller ratio keeps the whole page inside the square: a 612 x 792 page at 256 gets s =
  // 0.3232 and becomes 198 x 256.
  const double s = std::min(target_px / box_w, target_px / box_h);
  const uint64_t w = side(box_w * s);
  const uint64_t h = side(box_h * s);
  // Must come before the casts to int below. A target of 5000 ends here, since the longer side
  // would be 5000.
  if (w > kMaxSide || h > kMaxSide) return std::nullopt;

  std::optional<NativePreview> result;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    common::log::warn(kTarget, "pdf_render: cairo_image_surface_create failed path={} dims={}x{}", path, w, h);
  } else {
    cairo_t* cr = cairo_create(surface);
    // A new ARGB32 surface is transparent, and a page that paints no background would stay so
    // without this white fill.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Set after the fill, so that render can draw in page units.
    cairo_scale(cr, s, s);
    page->render(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing until the flush, so the pixels are read only after it. They are
    // copied out before the surface is destroyed.
    cairo_surface_flush(surface);
    result = from_cairo_argb32(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
                               static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  }
  // Cairo returns a surface object even when creation fails, so both branches end here.
  cairo_surface_destroy(surface);
  return result;
}

}  // namespace shell_preview::pdf
