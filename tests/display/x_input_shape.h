#pragma once
// A window's X input shape: the rectangles where it takes the mouse. Kept
// apart so Xlib's macros stay out of the tests.

#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace display_test {

struct ShapeRect {
  int x, y, width, height;
  bool operator==(const ShapeRect&) const = default;
};

// Empty when the window ignores the mouse everywhere (or is not realized).
std::vector<ShapeRect> input_shape(GtkWidget* toplevel);

}  // namespace display_test
