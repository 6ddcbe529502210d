#pragma once
// The quick-look preview inside the tooltip: the item's best picture,
// fitted whole into a rounded area, else the first lines of its text, else
// its kind icon.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modules/native_dock/render/painting.h"

namespace native_dock::render {

inline constexpr float kPreviewAreaHeight = 102.0f;
inline constexpr float kPreviewLineHeight = 15.525f;
inline constexpr float kPreviewTextSize = 11.5f;
inline constexpr size_t kPreviewMaxLines = 6;

struct MaskDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
// An 8-bit coverage surface (cairo A8).
using CoverageMask = std::unique_ptr<cairo_surface_t, MaskDeleter>;

// A width x height mask holding rrect(x, y, w, h, radius 8), anti-aliased,
// non-zero winding, no transform. None when the path or the mask cannot be
// made.
CoverageMask rrect_mask(uint32_t width, uint32_t height, float x, float y, float w, float h);

// The lines the text preview draws into a max_width-wide column: split at
// line feeds (a CR before one dropped), leading white space removed, long
// lines cut at the longest prefix of whole characters that fits (at least
// one), at most 6.
std::vector<std::string> preview_lines(const Font& font, std::string_view text, float max_width);

// The preview area of a tooltip at (x, y), w wide, at opacity t.
void paint_preview_area(PaintContext& p, const stash::StashItem& item, float x, float y, float w, float t);

}  // namespace native_dock::render
