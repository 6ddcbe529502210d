/*
 * Fills the preview area of the tooltip with a picture, wrapped text or a kind icon, in that order
 * of preference. A picture is placed by place, scaled and cut to rounded corners by drawn_picture,
 * then composited by draw_image at the current opacity. The filtered result is kept in the frame's
 * StaticPixmapCache under its mutex, so a fade repeats just the cheap composite. Text goes through
 * preview_lines, which wraps by measured width.
 */
#include "modules/native_dock/render/preview.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <bit>
#include <mutex>
#include <cmath>

#include "modules/augment/convert/document/unicode.h"
#include "modules/native_dock/icons/icons.h"
#include "modules/native_dock/render/kinds.h"

namespace native_dock::render {

namespace {

// Byte offsets of the ends of each character (invalid bytes count as one).
std::vector<size_t> char_ends(std::string_view text) {
  // For a two-byte character followed by a letter the result is {2, 3}. U8_NEXT moves i past at
  // least one byte even on malformed input, so the loop ends.
  std::vector<size_t> ends;
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    ends.push_back(static_cast<size_t>(i));
  }
  return ends;
}

// The longest prefix of whole characters no wider than max_width; one
// character at least.
size_t fitting_prefix(const Font& font, std::string_view text, float max_width) {
  // Binary search over the character count, relying on a longer prefix being no narrower. The text
  // must not be empty, or there would be no end to return; preview_lines checks that before
  // calling.
  std::vector<size_t> ends = char_ends(text);
  size_t lo = 1, hi = ends.size();  // lo always taken
  while (lo < hi) {
    // Rounded up so that lo = mid always advances: with lo 1 and hi 2, rounding down would give 1
    // again and loop forever.
    size_t mid = lo + (hi - lo + 1) / 2;
    if (measure_text(font, text.substr(0, ends[mid - 1]), kPreviewTextSize) <= max_width) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return ends[lo - 1];
}

// The same kinds as in has_preview_picture, which chooses the Preview layout; a kind added there
// alone would show its icon instead of its text.
bool documentish(IconKind kind) {
  return kind == IconKind::Pdf || kind == IconKind::Document || kind == IconKind::Text || kind == IconKind::Code;
}

// Cache keys compare bit patterns, so a NaN equals itself and an unchanged key still matches.
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// Where and how large a picture is drawn: scale k, the whole pixels
// (x0, y0, w, h) it covers inside the area, its sub-pixel offset (fx, fy).
struct Placement {
  float k = 0, x0 = 0, y0 = 0, fx = 0, fy = 0;
  uint32_t w = 0, h = 0;
};

// Fits the whole picture into the area, centred, keeping its proportions. A 200 x 100 picture in
// 216 x 102 gets k = min(1.08, 1.02) = 1.02, is drawn 204 x 102 and starts 6 in from the left.
std::optional<Placement> place(const Pixmap& image, float ax, float ay, float aw, float ah) {
  const float iw = static_cast<float>(image.width()), ih = static_cast<float>(image.height());
  Placement pl;
  pl.k = std::min(aw / iw, ah / ih);
  if (std::isnan(aw / iw)) pl.k = ah / ih;
  if (!(pl.k > 0.0f) || !std::isfinite(pl.k)) return std::nullopt;
  const float ox = ax + (aw - iw * pl.k) / 2.0f, oy = ay + (ah - ih * pl.k) / 2.0f;
  // Rounding outward covers partly touched pixels: a left edge at 46.5 and a right edge at 250.5
  // give x0 46, w 205 and fx 0.5.
  pl.x0 = std::floor(std::max(ox, ax));
  pl.y0 = std::floor(std::max(oy, ay));
  const float x1 = std::ceil(std::min(ox + iw * pl.k, ax + aw)), y1 = std::ceil(std::min(oy + ih * pl.k, ay + ah));
  // Written as a negated comparison so that NaN edges are refused before the casts to unsigned.
  if (!(x1 > pl.x0 && y1 > pl.y0) || x1 - pl.x0 > kMaxPixmapSide || y1 - pl.y0 > kMaxPixmapSide) return std::nullopt;
  pl.w = static_cast<uint32_t>(x1 - pl.x0);
  pl.h = static_cast<uint32_t>(y1 - pl.y0);
  pl.fx = ox - pl.x0;
  pl.fy = oy - pl.y0;
  return pl;
}

// The picture scaled by k with the bicubic filter and cut by the mask, on
// a pixmap covering the placement's whole pixels.
std::optional<Pixmap> drawn_picture(const Pixmap& image, const Placement& pl, cairo_surface_t* mask) {
  auto out = Pixmap::create(pl.w, pl.h);
  if (!out) return std::nullopt;
  cairo_t* cr = cairo_create(out->surface());
  cairo_save(cr);
  // The clip limits painting to the picture's own rectangle, because the PAD extend below would
  // otherwise fill the whole pixmap. PAD itself keeps the filter from blending transparent pixels
  // in at the edges.
  cairo_rectangle(cr, pl.fx, pl.fy, static_cast<float>(image.width()) * pl.k, static_cast<float>(image.height()) * pl.k);
  cairo_clip(cr);
  cairo_translate(cr, pl.fx, pl.fy);
  cairo_scale(cr, pl.k, pl.k);
  cairo_set_source_surface(cr, image.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
  // The restore has dropped clip and scale and brought back the opaque default source, so DEST_IN
  // multiplies the whole pixmap by the mask's coverage. The mask is in canvas coordinates, hence
  // the shift by -x0, -y0.
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
  cairo_mask_surface(cr, mask, -pl.x0, -pl.y0);
  // A cairo context keeps its first error, so one check at the end covers the steps above.
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (!ok) return std::nullopt;
  return out;
}

void draw_image(PaintContext& p, const SharedPixmap& image, float ax, float ay, float aw, float ah, float t) {
  auto pl = place(*image, ax, ay, aw, ah);
  // Reads pl without a check, so it may run only on a result of make, which returns none when
  // there is no placement.
  auto paint = [&](const Pixmap& drawn) {
    cairo_t* cr = p.canvas.cr();
    cairo_save(cr);
    cairo_set_source_surface(cr, drawn.surface(), pl->x0, pl->y0);
    cairo_rectangle(cr, pl->x0, pl->y0, pl->w, pl->h);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, std::clamp(t, 0.0f, 1.0f));
    cairo_restore(cr);
  };
  auto make = [&]() -> std::optional<Pixmap> {
    CoverageMask mask = rrect_mask(p.width, p.height, ax, ay, aw, ah);
    if (!mask || !pl) return std::nullopt;
    return drawn_picture(*image, *pl, mask.get());
  };
  StaticPixmapCache* cache = p.in.cache;
  if (!cache || !pl) {
    if (auto drawn = make()) paint(*drawn);
    return;
  }
  // Filtering is the costly step: the last result serves the next frames
  // that show the same picture in the same place.
  const std::array<uint32_t, 11> key{bits(pl->k), bits(pl->fx), bits(pl->fy), bits(pl->x0), bits(pl->y0), pl->w,
                                     pl->h, bits(ax), bits(ay), bits(aw), p.width << 16 ^ p.height};
  // Held through painting as well, since preview_drawn must not be replaced while it is the
  // source. Opacity is not part of the key: it is applied in paint. The canvas size is, because
  // the mask is made at that size.
  std::lock_guard lock(cache->mu);
  if (cache->preview_source != image || cache->preview_key != key) {
    // Stored before drawing, so a failed result is remembered too and not retried until the
    // picture or its place changes. Holding the shared pointer also keeps its address from being
    // reused by another picture.
    cache->preview_source = image;
    cache->preview_key = key;
    cache->preview_drawn = make();
  }
  if (cache->preview_drawn) paint(*cache->preview_drawn);
}

void draw_text_preview(PaintContext& p, const Font& font, std::string_view text, float ax, float ay, float aw,
                       float ah, float t) {
  const theme::DockPalette& pal = p.in.palette;
  auto lines = preview_lines(font, text, aw - 4.0f);
  for (size_t i = 0; i < lines.size(); ++i) {
    draw_text_alpha(p.canvas, font, lines[i], pal.text_secondary.packed(), ax + 2.0f,
                    ay + 2.0f + kPreviewLineHeight * static_cast<float>(i), kPreviewTextSize, t);
  }
  // A band of the tooltip's own colour at 70% dims the lowest 14 of the area; the sixth line,
  // which starts at 79.625, runs into it. The clamp keeps the cast to a byte in range.
  float a = std::clamp(static_cast<float>(pal.tooltip_fill.a) * 0.7f * t, 0.0f, 255.0f);
  fill(p.canvas, rrect(ax, ay + ah - 14.0f, aw, 14.0f, 0.0f),
       with_alpha(pal.tooltip_fill.packed(), static_cast<uint8_t>(std::trunc(a))));
}

void draw_kind_icon(PaintContext& p, IconKind kind, const stash::StashItem& item, float ax, float ay, float aw,
                    float ah) {
  // At most 72 and centred: in a 216 x 102 area the icon sits 72 from the left and 15 from the
  // top.
  float d = std::min({aw, ah, 72.0f});
  icons::draw_icon(p.canvas, kind, &item, p.in.thumbnails, p.in.font, p.in.palette, ax + (aw - d) / 2.0f,
                   ay + (ah - d) / 2.0f, d);
}

}  // namespace

CoverageMask rrect_mask(uint32_t width, uint32_t height, float x, float y, float w, float h) {
  auto path = rrect(x, y, w, h, 8.0f);
  if (!path || width == 0 || height == 0 || width > kMaxPixmapSide || height > kMaxPixmapSide) return nullptr;
  // The pointer owns the surface from here on, including an error surface, so the early returns
  // release it.
  CoverageMask mask(cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width), static_cast<int>(height)));
  if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_t* cr = cairo_create(mask.get());
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  path->replay(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (!ok) return nullptr;
  return mask;
}

std::vector<std::string> preview_lines(const Font& font, std::string_view text, float max_width) {
  std::vector<std::string> out;
  // One final line break is dropped first, or it would count as an extra blank line.
  if (text.ends_with('\n')) text.remove_suffix(text.ends_with("\r\n") ? 2 : 1);
  size_t at = 0;
  // Setting at to size + 1 marks the end. The <= lets an empty text through once, giving a single
  // blank line.
  while (out.size() < kPreviewMaxLines && at <= text.size()) {
    size_t lf = text.find('\n', at);
    std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    at = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
    if (line.ends_with('\r') && lf != std::string_view::npos) line.remove_suffix(1);
    std::string_view rest = augment::document::trim_start_ws(line);
    if (rest.empty()) {
      out.emplace_back();
      continue;
    }
    // Each cut takes at least one character, so the loop ends. White space at a cut is trimmed, so
    // continued lines start with a visible character.
    while (!rest.empty() && out.size() < kPreviewMaxLines) {
      if (measure_text(font, rest, kPreviewTextSize) <= max_width) {
        out.emplace_back(rest);
        break;
      }
      size_t cut = fitting_prefix(font, rest, max_width);
      out.emplace_back(rest.substr(0, cut));
      rest = augment::document::trim_start_ws(rest.substr(cut));
    }
  }
  return out;
}

void paint_preview_area(PaintContext& p, const stash::StashItem& item, float x, float y, float w, float t) {
  const float ax = x + 12.0f, ay = y + 12.0f, aw = w - 24.0f, ah = kPreviewAreaHeight;
  const IconKind kind = classify_item(item);
  thumbnails::ThumbnailCache* cache = p.in.thumbnails;
  SharedPixmap picture;
  if (cache) {
    // Images ask for the high-resolution picture, other kinds for the native one; when that gives
    // null, the item's own preview is tried.
    picture = kind == IconKind::Image ? cache->get_highres(item.id, item.staged_path)
                                      : cache->get_native(item.id, item.staged_path);
    if (!picture && item.preview) picture = cache->get(item.id, item.preview);
  }
  if (picture) {
    draw_image(p, picture, ax, ay, aw, ah, t);
  } else if (documentish(kind) && p.in.font && item.preview && !item.preview->starts_with("data:")) {
    draw_text_preview(p, *p.in.font, *item.preview, ax, ay, aw, ah, t);
  } else {
    // A picture's data URL that did not decode (a JPEG a document carries)
    // is no text to show.
    draw_kind_icon(p, kind, item, ax, ay, aw, ah);
  }
  const theme::DockPalette& pal = p.in.palette;
  // Drawn last, over the content's edge; the half-pixel inset keeps the 1-wide line inside the
  // area.
  stroke(p.canvas, rrect(ax + 0.5f, ay + 0.5f, aw - 1.0f, ah - 1.0f, 8.0f),
         with_alpha(pal.tooltip_border.packed(), scale_alpha(pal.tooltip_border.a, t)), 1.0f);
}

}  // namespace native_dock::render
