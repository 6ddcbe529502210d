/*
 * Asks GDK for the monitors afresh on each call and turns their geometry into root pixels; without
 * a default display the layout comes back empty.
 */
#include "platform/linux/gdk_screens.h"

#include <gdk/gdk.h>

namespace platform::linux {
namespace {

// GDK measures in logical units, so origin and size both take the monitor's scale: at scale 2, x
// 100 and width 960 become 200 and 1920.
ScreenRect physical(const GdkRectangle& r, double scale) {
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

}  // namespace

ScreenLayout GdkScreens::layout() const {
  ScreenLayout out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    out.monitors.push_back(physical(r, gdk_monitor_get_scale_factor(m)));
  }
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // With no monitors primary stays null and both areas keep their defaults.
  if (!primary && n > 0) primary = gdk_display_get_monitor(display, 0);
  if (primary) {
    double scale = gdk_monitor_get_scale_factor(primary);
    GdkRectangle r, w;
    gdk_monitor_get_geometry(primary, &r);
    gdk_monitor_get_workarea(primary, &w);
    out.primary = physical(r, scale);
    out.work_area = physical(w, scale);
  }
  return out;
}

}  // namespace platform::linux
