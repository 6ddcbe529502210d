/*
 * Checks how th::resolve turns a theme choice, the system's dark flag, an accent, an optional
 * tint, an opacity and a tint strength into one palette. The first test runs a table of inputs
 * through it and compares fills and alphas; the second follows one accent colour into the fields
 * that carry it, in both themes. The tests share no state, and the expected numbers are exact
 * rounded bytes, so a changed factor or rounding in resolve shows up here.
 */
#include "modules/native_dock/theme/palette.h"

#include <gtest/gtest.h>

namespace {

namespace th = native_dock::theme;
using preferences::ThemeMode;

// Opacity scales a fixed alpha per theme: 199 for the light bar, 209 for the dark one, 240 for
// tooltips. At 0.94 the light bar gets 199 * 0.94 = 187.06, so 187. At 0.2 the rows expect what
// 0.4 gives, 240 * 0.4 = 96, so very low opacities are held up.
TEST(Palette, OpacityAndTintWorkedValues) {
  struct Case {
    ThemeMode theme;
    // Counts only with ThemeMode::System; the Light row with true and the Dark rows with false
    // show the explicit choice winning.
    bool system_dark;
    float opacity;
    std::optional<th::Rgb> tint;
    // A tint at strength 0.18 is mixed in at about 0.29: on the dark base red becomes 30 + 225 *
    // 0.29 = 95 and green 30 * 0.71 = 21. Strength 0 leaves the base as it is.
    float strength;
    bool dark;
    th::Rgba bar_fill;
    uint8_t tooltip_alpha;
    th::Rgb menu_base;
  } cases[] = {
      {ThemeMode::System, false, 0.94f, std::nullopt, 0.18f, false, {252, 252, 253, 187}, 226, {252, 252, 253}},
      {ThemeMode::System, true, 0.94f, std::nullopt, 0.18f, true, {30, 30, 36, 196}, 226, {30, 30, 36}},
      {ThemeMode::Light, true, 0.94f, std::nullopt, 0.18f, false, {252, 252, 253, 187}, 226, {252, 252, 253}},
      {ThemeMode::Dark, false, 0.2f, std::nullopt, 0.18f, true, {30, 30, 36, 84}, 96, {30, 30, 36}},
      {ThemeMode::Light, false, 0.2f, std::nullopt, 0.18f, false, {252, 252, 253, 80}, 96, {252, 252, 253}},
      {ThemeMode::Light, false, 1.0f, std::nullopt, 0.18f, false, {252, 252, 253, 199}, 240, {252, 252, 253}},
      {ThemeMode::Dark, false, 1.0f, std::nullopt, 0.18f, true, {30, 30, 36, 209}, 240, {30, 30, 36}},
      {ThemeMode::Light, false, 1.0f, th::Rgb{255, 0, 0}, 0.18f, false, {253, 179, 180, 199}, 240, {253, 179, 180}},
      {ThemeMode::Dark, false, 1.0f, th::Rgb{255, 0, 0}, 0.18f, true, {95, 21, 26, 209}, 240, {95, 21, 26}},
      // Strength 0.6 and above mixes at 0.95.
      {ThemeMode::Dark, false, 1.0f, th::Rgb{255, 0, 0}, 0.9f, true, {244, 2, 2, 209}, 240, {244, 2, 2}},
      {ThemeMode::Dark, false, 1.0f, th::Rgb{255, 0, 0}, 0.0f, true, {30, 30, 36, 209}, 240, {30, 30, 36}},
  };
  for (const auto& c : cases) {
    auto p = th::resolve(c.theme, c.system_dark, th::kDefaultAccent, c.tint, c.opacity, c.strength);
    EXPECT_EQ(p.is_dark, c.dark);
    EXPECT_EQ(p.bar_fill, c.bar_fill) << int(p.bar_fill.r) << " " << int(p.bar_fill.g) << " " << int(p.bar_fill.b)
                                      << " " << int(p.bar_fill.a);
    EXPECT_EQ(p.tooltip_fill.a, c.tooltip_alpha);
    EXPECT_EQ((th::Rgb{p.menu_fill.r, p.menu_fill.g, p.menu_fill.b}), c.menu_base);
  }
}

TEST(Palette, AccentReachesEveryAccentField) {
  th::Rgb a{200, 10, 90};
  for (bool dark : {true, false}) {
    auto p = th::resolve(dark ? ThemeMode::Dark : ThemeMode::Light, dark, a, std::nullopt, 0.94f, 0.18f);
    for (const th::Rgba* f : {&p.tile_bg_hover, &p.hover_ring_fill, &p.hover_ring_stroke, &p.menu_row_hover,
                              &p.spinner_arc, &p.new_dot, &p.selection_stroke, &p.selection_glow}) {
      EXPECT_EQ((th::Rgb{f->r, f->g, f->b}), a);
    }
    EXPECT_EQ(p.accent, a);
  }
  auto dark = th::resolve(ThemeMode::Dark, true, a, std::nullopt, 0.94f, 0.18f);
  auto light = th::resolve(ThemeMode::Light, false, a, std::nullopt, 0.94f, 0.18f);
  struct Alphas {
    uint8_t hover, ring, stroke, row, dot, sel, glow;
  };
  Alphas d{48, 40, 90, 50, 215, 235, 64}, l{38, 40, 100, 32, 225, 245, 56};
  for (auto [p, w] : {std::pair{dark, d}, std::pair{light, l}}) {
    EXPECT_EQ(p.tile_bg_hover.a, w.hover);
    EXPECT_EQ(p.hover_ring_fill.a, w.ring);
    EXPECT_EQ(p.hover_ring_stroke.a, w.stroke);
    EXPECT_EQ(p.menu_row_hover.a, w.row);
    EXPECT_EQ(p.new_dot.a, w.dot);
    EXPECT_EQ(p.selection_stroke.a, w.sel);
    EXPECT_EQ(p.selection_glow.a, w.glow);
  }
  EXPECT_EQ(dark.shadow, (th::Rgba{0, 0, 0, 110}));
  EXPECT_EQ(light.shadow, (th::Rgba{18, 24, 38, 60}));
  EXPECT_EQ(dark.text_danger, (th::Rgb{255, 110, 110}));
  EXPECT_EQ(light.text_secondary, (th::Rgb{108, 112, 124}));
}

}  // namespace
