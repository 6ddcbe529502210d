/*
 * Builds the settings window's definition from fixed values and returns it by value, so callers
 * can change their own copy.
 */
#include "config/main_window.h"

#include "config/identity.h"

namespace config {

framework::WindowDefinition main_window() {
  framework::WindowDefinition w;
  w.label = "main";
  // The conversion is spelled out because a string_view does not turn into a std::string
  // implicitly.
  w.title = std::string(kProductName);
  w.url = "index.html";
  w.width = 560;
  w.height = 660;
  w.center = true;
  w.resizable = false;
  w.transparent = true;
  w.visible = false;
  w.decorations = false;
  w.shadow = false;
  w.card_inset = 20;
  w.card_radius = 22;
  return w;
}

}  // namespace config
