/*
 * Asks the X server, not GTK, for a toplevel's input rectangles, so the answer is what the server
 * itself applies to the window.
 */
#include "x_input_shape.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace display_test {

std::vector<ShapeRect> input_shape(GtkWidget* toplevel) {
  GdkWindow* gdk = gtk_widget_get_window(toplevel);
  if (!gdk) return {};
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  // Sends the requests still buffered and waits for the server, so a shape set just before is
  // counted.
  XSync(display, False);
  int count = 0;
  int ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, GDK_WINDOW_XID(gdk), ShapeInput, &count, &ordering);
  std::vector<ShapeRect> out;
  for (int i = 0; i < count; ++i) out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
  if (rects) XFree(rects);
  return out;
}

}  // namespace display_test
