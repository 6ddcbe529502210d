/*
 * Checks the icon choice for each theme mode with the system dark and light: Light and Dark ignore
 * the system setting, while System takes the light icon only when it is not dark.
 */
#include "lib/icons.h"

#include <gtest/gtest.h>

namespace {

TEST(UseLightIcon, ThemeDecidesUnlessSystem) {
  using preferences::ThemeMode;
  struct Case {
    ThemeMode theme;
    bool dark;
    bool light_icon;
  } cases[] = {
      {ThemeMode::Light, false, true}, {ThemeMode::Light, true, true},   {ThemeMode::Dark, false, false},
      {ThemeMode::Dark, true, false},  {ThemeMode::System, false, true}, {ThemeMode::System, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pebblecove_lib::use_light_icon(c.theme, c.dark), c.light_icon)
        << static_cast<int>(c.theme) << " " << c.dark;
  }
}

}  // namespace
