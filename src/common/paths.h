#pragma once
// Where PebbleCove keeps its files on a Linux desktop.

#include <filesystem>
#include <optional>
#include <vector>

namespace common {

inline constexpr const char* kBundleIdentifier = "com.pebblecove.desktop";

// The user's home folder: $HOME, else the password database.
std::optional<std::filesystem::path> home_dir();

// $XDG_DATA_HOME/com.pebblecove.desktop (default ~/.local/share/...).
std::optional<std::filesystem::path> app_data_dir();

// $XDG_STATE_HOME/com.pebblecove.desktop (default ~/.local/state/...).
std::optional<std::filesystem::path> log_dir();

// $XDG_DATA_HOME (default ~/.local/share).
std::optional<std::filesystem::path> data_home();

// The folders of $XDG_DATA_DIRS in order (default /usr/local/share, /usr/share).
std::vector<std::filesystem::path> system_data_dirs();

// $XDG_CONFIG_HOME (default ~/.config).
std::optional<std::filesystem::path> config_home();

// $TMPDIR when set and not empty, else /tmp.
std::filesystem::path temp_dir();

// Whether a session bus can be reached without starting one: an address in
// the environment, or the per-user bus socket.
bool session_bus_present();

}  // namespace common
