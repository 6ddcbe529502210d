#include "modules/shell_preview/pdf_render.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <cairo.h>
#include <poppler.h>

#include "common/utf8.h"
#include "framework/plugins/log.h"

namespace shell_preview::pdf {

namespace flog = framework::log;

namespace {

constexpr std::string_view kTarget = "shell_preview";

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

  GError* error = nullptr;
  gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
  gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
  g_free(absolute);
  if (uri == nullptr) {
    flog::warn(kTarget, "pdf_render: g_filename_to_uri failed path={}", path);
    return std::nullopt;
  }
  PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  g_clear_error(&error);
  if (doc == nullptr) {
    flog::warn(kTarget, "pdf_render: poppler_document_new_from_file failed path={} (encrypted / malformed PDF?)", path);
    return std::nullopt;
  }
  std::optional<NativePreview> result;
  PopplerPage* page = nullptr;
  if (poppler_document_get_n_pages(doc) <= 0) {
    flog::warn(kTarget, "pdf_render: PDF has 0 pages path={}", path);
  } else if ((page = poppler_document_get_page(doc, 0)) == nullptr) {
    flog::warn(kTarget, "pdf_render: poppler_document_get_page(0) returned null path={}", path);
  } else {
    double box_w = 0, box_h = 0;
    poppler_page_get_size(page, &box_w, &box_h);
    if (box_w > 0 && box_h > 0) {
      const double s = std::min(target_px / box_w, target_px / box_h);
      const uint64_t w = side(box_w * s);
      const uint64_t h = side(box_h * s);
      if (w <= kMaxSide && h <= kMaxSide) {
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
          flog::warn(kTarget, "pdf_render: cairo_image_surface_create failed path={} dims={}x{}", path, w, h);
        } else {
          cairo_t* cr = cairo_create(surface);
          cairo_set_source_rgb(cr, 1, 1, 1);
          cairo_paint(cr);
          cairo_scale(cr, s, s);
          poppler_page_render(page, cr);
          cairo_destroy(cr);
          cairo_surface_flush(surface);
          result = from_cairo_argb32(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
                                     static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        }
        cairo_surface_destroy(surface);
      }
    }
    g_object_unref(page);
  }
  g_object_unref(doc);
  return result;
}

}  // namespace shell_preview::pdf
