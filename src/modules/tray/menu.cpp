#include "modules/tray/menu.h"

#include <fmt/format.h>

#include "framework/plugins/log.h"

namespace tray {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

void on_tray_menu_event(const Actions& actions, std::string_view id) {
  framework::log::info(kLogTarget, "tray: on_menu_event id={}", quoted(id));
  const std::function<void()>* action = nullptr;
  if (id == "quit") {
    action = &actions.quit;
  } else if (id == "show_dock") {
    action = &actions.show_dock;
  } else if (id == "hide_dock") {
    action = &actions.hide_dock;
  } else if (id == "toggle_pause") {
    action = &actions.toggle_pause;
  } else if (id == "open_settings") {
    action = &actions.open_settings;
  }
  if (action && *action) (*action)();
}

}  // namespace tray
