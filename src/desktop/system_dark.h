#pragma once
// Whether the desktop is in dark mode, from any thread.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace desktop {

// What the desktop says, each reading absent when it could not be taken.
struct AppearanceReadings {
  std::optional<uint32_t> portal_color_scheme;     // 0 none, 1 dark, 2 light
  std::optional<std::string> gsettings_color_scheme;  // "default", "prefer-dark", "prefer-light"
  std::optional<std::string> gtk_theme_name;
  std::optional<std::string> gtk_theme_variant;  // "dark" of "Adwaita:dark"
};

// A theme as GTK_THEME names it: "Name" or "Name:variant".
struct GtkThemeName {
  std::string name;
  std::optional<std::string> variant;
};
GtkThemeName parse_gtk_theme(const std::string& value);

// The first reading that states a preference decides: portal 1 dark, 2
// light; GSettings "prefer-dark" / "prefer-light"; else the theme's "dark"
// variant, or a theme name containing "dark" (any case), is dark. Nothing
// known: light.
bool decide_is_dark(const AppearanceReadings& r);

// Takes the three readings: the desktop portal's org.freedesktop.appearance
// color-scheme over the session bus, GSettings org.gnome.desktop.interface
// color-scheme (when that schema is installed), and the GTK theme name.
AppearanceReadings read_appearance();

// The last answer and when it was taken; an answer younger than 5 whole
// seconds is reused.
class DarkCache {
 public:
  using Clock = std::chrono::steady_clock;
  std::optional<bool> lookup(Clock::time_point now);
  void store(Clock::time_point at, bool dark);

 private:
  std::mutex mu_;
  std::optional<std::pair<Clock::time_point, bool>> slot_;
};

// decide_is_dark(read_appearance()), cached process-wide for 5 s.
bool detect_system_is_dark();

}  // namespace desktop
