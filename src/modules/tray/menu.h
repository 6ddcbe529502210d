#pragma once
// The menu-bar icon's menu: its entries and what a click on each does.

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace tray {

inline constexpr const char* kLogTarget = "pebblecove_lib::modules::tray";
inline constexpr const char* kTrayId = "pebblecove-tray";
inline constexpr const char* kTooltip = "PebbleCove";

struct MenuEntry {
  const char* id;     // null for a separator
  const char* label;  // null for a separator
};

// Top to bottom.
inline constexpr std::array<MenuEntry, 6> kMenu{{
    {"open_settings", "Open Settings"},
    {"show_dock", "Show Dock"},
    {"hide_dock", "Hide Dock"},
    {nullptr, nullptr},
    {"toggle_pause", "Pause"},
    {"quit", "Quit"},
}};

// What each item does; an empty action does nothing.
struct Actions {
  std::function<void()> open_settings;
  std::function<void()> show_dock;
  std::function<void()> hide_dock;
  std::function<void()> toggle_pause;
  std::function<void()> quit;
};

// Logs the click ("tray: on_menu_event id=" and the id quoted), then runs the
// action of the item with that id; other ids only log.
void on_tray_menu_event(const Actions& actions, std::string_view id);

}  // namespace tray
