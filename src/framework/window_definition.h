#pragma once
// How a window is built; sizes in logical pixels.

#include <optional>
#include <string>

namespace framework {

struct WindowDefinition {
  std::string label;
  std::string title = "PebbleCove";
  std::string url = "index.html";  // page of the embedded assets, with an optional fragment
  int width = 800;
  int height = 600;
  std::optional<int> x, y;
  std::optional<int> min_width, min_height;  // both or neither
  bool create = true;  // created when the application starts
  bool center = false;
  bool resizable = true;
  bool transparent = false;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool focus = true;      // focused when shown
  bool focusable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
  bool load_page = true;  // false: the page loads on Window::load_page()
  // A transparent window drawing a rounded card `card_inset` pixels inside
  // its edges: without a compositor it is shaped to that card.
  int card_inset = 0;
  int card_radius = 0;
  // The page names the parts it draws (Window::set_shape): the window is
  // shaped to them, composited or not, and shows nothing until it does.
  bool shaped_by_page = false;
  friend bool operator==(const WindowDefinition&, const WindowDefinition&) = default;
};

}  // namespace framework
