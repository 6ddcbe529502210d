/*
 * Expands a static list of plug-ins and their commands into a framework permission table.
 * permission_table prepares one entry with the local flag and the granted window labels, then
 * stores a copy of it under the key of each listed command. Every command is therefore granted to
 * the same set of windows; a grant for fewer windows would need an entry of its own.
 */
#include "config/permissions.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>
#include <vector>

namespace config {
namespace {

// Both members refer to text without owning it, so they must point at storage that lasts as long
// as the static list, as the string literals in grants() do.
struct Grant {
  std::string_view plugin;
  std::vector<std::string_view> commands;
};

// The list is built on the first call, which the language makes safe across threads, and later
// calls return the same object. A command left out here gets no key in the table.
const std::vector<Grant>& grants() {
  static const std::vector<Grant> list{
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
               "framework_version"}},
      {"autostart", {"disable", "enable", "is_enabled"}},
      {"drag", {"start_drag"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"log", {"log"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"}},
      {"process", {"restart"}},
      {"resources", {"close"}},
      {"store", {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset",
                 "save", "set", "values"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {// the default set
                  "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                  "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                  "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                  "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                  "primary_monitor", "scale_factor", "theme", "title",
                  // single permissions
                  "close", "hide", "minimize", "set_always_on_top", "set_focus", "set_ignore_cursor_events",
                  "set_position", "set_shape", "set_size", "set_skip_taskbar", "show", "start_dragging"}},
  };
  return list;
}

}  // namespace

framework::PermissionTable permission_table() {
  framework::PermissionEntry entry;
  entry.local = true;
  for (const char* label : kGrantedWindows) entry.windows.emplace_back(label);
  framework::PermissionTable table;
  for (const auto& grant : grants()) {
    for (auto command : grant.commands) {
      // The plug-in "log" with its command "log" gives the key "plugin:log|log". The entry is
      // appended, so listing a command twice would leave two equal entries under one key.
      table.allowed[fmt::format("plugin:{}|{}", grant.plugin, command)].push_back(entry);
    }
  }
  table.app_command_check = false;
  return table;
}

}  // namespace config
