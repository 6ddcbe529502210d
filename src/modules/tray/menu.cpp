/*
 * Picks the callback that belongs to a clicked entry's id, then calls it in one place.
 */
#include "modules/tray/menu.h"

#include <fmt/format.h>

#include "common/quoted.h"
#include "common/log.h"

namespace tray {

void on_tray_menu_event(const Actions& actions, std::string_view id) {
  common::log::info(kLogTarget, "tray: on_menu_event id={}", common::quoted(id));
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
  // Both tests matter: the pointer is null for an unknown id, and calling an empty std::function
  // throws.
  if (action && *action) (*action)();
}

}  // namespace tray
