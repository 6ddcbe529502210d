/*
 * Switches launch at login on and off by writing or removing one desktop entry in the user's
 * config folder. for_current_user works out the entry's path and the running program's path, and
 * the Autostart it returns works from those two alone. Nothing is cached: is_enabled reads the
 * file on each call, so a change made by the desktop's own settings shows up.
 */
#include "framework/plugins/autostart.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "common/file.h"
#include "common/paths.h"

namespace framework::autostart {
namespace fs = std::filesystem;
using common::IoError;

std::string entry_file_name() { return std::string(common::kBundleIdentifier) + ".desktop"; }

std::string exec_value(std::string_view path) {
  // Quoting rules of the Exec key: inside double quotes, ", `, $ and \ are
  // escaped with a backslash.
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // Then the escapes of every string value, and field codes.
  std::string out;
  // This pass runs over the quoted text, so the backslashes added above are doubled too:
  // /opt/50%$x first becomes "/opt/50%\$x", then "/opt/50%%\\$x".
  for (char c : quoted) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '%': out += "%%"; break;
      default: out += c;
    }
  }
  return out;
}

std::string entry_text(const fs::path& exe) {
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=PebbleCove\n"
      "Comment=Drag shelf for files, folders and text\n"
      "Exec={}\n"
      "Icon={}\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      exec_value(exe.native()), common::kBundleIdentifier);
}

common::Result<bool, IoError> Autostart::is_enabled() const {
  std::error_code ec;
  if (!fs::exists(entry, ec)) {
    if (ec) return common::err(IoError::from(ec));
    return false;
  }
  const std::string text = TRY(common::read_file(entry));
  bool in_main = false;
  for (size_t start = 0; start < text.size();) {
    // A last line without a newline ends at the end of the text; start then passes size and the
    // loop stops.
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line[0] == '[') {
      in_main = line == "[Desktop Entry]";
      continue;
    }
    // Keys in other groups, such as those of a desktop action, do not count.
    if (in_main && (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")) return false;
  }
  return true;
}

common::Status<IoError> Autostart::enable() const {
  std::error_code ec;
  fs::create_directories(entry.parent_path(), ec);
  // A folder that already exists is no error, so ec is tested and not the return value.
  if (ec) return common::err(IoError::from(ec));
  // The whole text is replaced, which also drops a Hidden=true line.
  return common::write_atomically(entry, entry_text(exe), 0644);
}

common::Status<IoError> Autostart::disable() const {
  // An entry that is already gone counts as disabled.
  if (unlink(entry.c_str()) != 0 && errno != ENOENT) return common::err(IoError::last());
  return common::Unit{};
}

common::Result<Autostart, IoError> for_current_user() {
  auto config = common::config_home();
  if (!config) return common::err(IoError::other("autostart: no home folder to hold the autostart entry"));
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return common::err(IoError::from(ec));
  return Autostart{*config / "autostart" / entry_file_name(), exe};
}

}  // namespace framework::autostart
