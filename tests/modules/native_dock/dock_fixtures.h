/*
 * Builds the inputs that tests of the dock's drawing share, and checks the result. Items and
 * snapshots are made in memory without a stash, previews are drawn with cairo and encoded as PNG
 * data URLs, and a finished Pixmap is compared with a stored frame. The functions are inline, so
 * several test sources of one program can include them.
 */
#pragma once
// Fixtures of the dock's tests: the fixed test font, items, PNG previews,
// and golden frames compared within a small per-pixel tolerance.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/base64.h"
#include "modules/native_dock/render/pixmap.h"
#include "modules/native_dock/render/text.h"
#include "modules/stash/manager.h"
#include "modules/stash/types.h"

namespace dock_test {

inline constexpr const char* kTestFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font is loaded at the first call and kept in a static, so later calls share one object and
// the returned reference stays valid between tests.
inline const native_dock::render::Font& test_font() {
  static std::shared_ptr<native_dock::render::Font> font = native_dock::render::Font::load(kTestFontFile);
  if (!font) ADD_FAILURE() << "test font missing: " << kTestFontFile;
  return *font;
}

inline stash::StashItem item(const std::string& name, uint64_t size = 0,
                             stash::StashItemKind kind = stash::StashItemKind::File) {
  stash::StashItem it;
  it.id = "id-" + name;
  it.name = name;
  it.kind = kind;
  it.size_bytes = size;
  return it;
}

inline stash::StashManager::Snapshot snapshot(std::vector<stash::StashItem> items) {
  return std::make_shared<const std::vector<stash::StashItem>>(std::move(items));
}

// A PNG of w x h: a diagonal blend from one straight colour to another.
inline std::string png_bytes(int w, int h, double r0, double g0, double b0, double r1, double g1, double b1) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  // The blend runs from the top left corner to the bottom right one, so a flipped or turned
  // preview looks different.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
  cairo_pattern_add_color_stop_rgb(p, 0, r0, g0, b0);
  cairo_pattern_add_color_stop_rgb(p, 1, r1, g1, b1);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // A white dot sits off centre, 70% across and 30% down: for 100 x 50 its centre is (70, 15) and
  // its radius 6.
  cairo_arc(cr, w * 0.7, h * 0.3, std::min(w, h) * 0.12, 0, 6.2832);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_destroy(cr);
  std::string out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int len) {
        // cairo hands over the PNG in pieces, so each call appends. The lambda captures nothing
        // because cairo takes a plain function pointer; the string arrives through closure.
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), len);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

inline std::string png_data_url(const std::string& png) { return "data:image/png;base64," + common::base64_encode(png); }

// Compares pm with golden/<name>.png (each channel within tolerance), or
// writes it when PEBBLECOVE_REGENERATE_GOLDEN is set. A mismatch leaves
// <name>.actual.png in the working folder.
inline void expect_golden(const std::string& name, const native_dock::render::Pixmap& pm, int tolerance = 3) {
  namespace fs = std::filesystem;
  fs::path golden = fs::path(PEBBLECOVE_GOLDEN_DIR) / (name + ".png");
  pm.flush();
  if (std::getenv("PEBBLECOVE_REGENERATE_GOLDEN")) {
    // A failed ASSERT returns from this function only, and the calling test goes on.
    ASSERT_EQ(cairo_surface_write_to_png(pm.surface(), golden.c_str()), CAIRO_STATUS_SUCCESS);
    return;
  }
  cairo_surface_t* want = cairo_image_surface_create_from_png(golden.c_str());
  ASSERT_EQ(cairo_surface_status(want), CAIRO_STATUS_SUCCESS) << "no golden frame " << golden;
  bool same_size = cairo_image_surface_get_width(want) == static_cast<int>(pm.width()) &&
                   cairo_image_surface_get_height(want) == static_cast<int>(pm.height());
  int worst = 0;
  size_t differing = 0;
  // The loop is bounded by the size of pm but also reads the stored frame, so it may run only when
  // both sizes agree.
  if (same_size) {
    cairo_surface_flush(want);
    const uint8_t* a = cairo_image_surface_get_data(want);
    int sa = cairo_image_surface_get_stride(want);
    for (uint32_t y = 0; y < pm.height(); ++y) {
      for (uint32_t x = 0; x < pm.width() * 4; ++x) {
        // Rows start at their own stride, since either surface may pad them. At the default
        // tolerance of 3, 200 against 203 passes and 200 against 204 counts as differing.
        int d = std::abs(int{a[y * sa + x]} - int{pm.data()[y * pm.stride() + x]});
        worst = std::max(worst, d);
        if (d > tolerance) ++differing;
      }
    }
  }
  // The pixels behind a belong to this surface, so it is released only after the loop.
  cairo_surface_destroy(want);
  if (!same_size || differing > 0) {
    cairo_surface_write_to_png(pm.surface(), (name + ".actual.png").c_str());
  }
  EXPECT_TRUE(same_size) << name << ": size " << pm.width() << " x " << pm.height();
  EXPECT_EQ(differing, 0u) << name << ": " << differing << " channels beyond " << tolerance << " (worst " << worst
                           << "); see " << name << ".actual.png";
}

}  // namespace dock_test
