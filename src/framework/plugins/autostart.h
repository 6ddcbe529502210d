#pragma once
// Launch at login: an XDG autostart entry for this program, started without
// arguments.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sys_error.h"

namespace framework::autostart {

// "com.pebblecove.desktop.desktop"
std::string entry_file_name();

// One autostart entry: where it lives and which program it starts.
struct Autostart {
  std::filesystem::path entry;  // the .desktop file
  std::filesystem::path exe;    // absolute path of the program

  // Whether the entry exists and is not hidden (Hidden=true is how desktops
  // switch an entry off).
  common::Result<bool, common::IoError> is_enabled() const;
  common::Status<common::IoError> enable() const;
  common::Status<common::IoError> disable() const;
};

// $XDG_CONFIG_HOME/autostart/<entry> for this program (/proc/self/exe).
common::Result<Autostart, common::IoError> for_current_user();

// The entry's text for `exe`.
std::string entry_text(const std::filesystem::path& exe);

// A program path as an Exec value: quoted, with the quoting and string
// escapes of the Desktop Entry format and "%" doubled.
std::string exec_value(std::string_view path);

}  // namespace framework::autostart
