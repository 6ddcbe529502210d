/*
 * Puts the dock on screen as a GTK popup window on X11 and runs delayed tasks on GLib's main loop.
 * request_draw and set_frame lead to on_draw, which has the draw handler build a frame; paint
 * keeps it in `last`, updates the X shape where no compositor runs, and copies it to the window.
 * Pointer, keyboard and drag signals arrive in Impl's static handlers and go on to the PanelEvents
 * listener. create must succeed before there is a window to show. `claimed`, `shape` and `frame`
 * together decide where the extra input window lies.
 */
#include "platform/linux/dock_ports.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/click_counter.h"
#include "platform/linux/frame_shape.h"

namespace platform::linux {

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<Task*>(data); }


// The frame's solid part as X rectangles.
std::vector<XRectangle> shape_rects(const PixelFrame& f) {
  // A run becomes a rectangle one pixel high: x 3, y 2, width 5 gives {3, 2, 5, 1}.
  std::vector<XRectangle> rects;
  for (const Run& r : solid_runs(f)) {
    rects.push_back({static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width), 1});
  }
  return rects;
}

// The rectangles, their edges moved outward to whole pixels.
cairo_region_t* region_of(const std::vector<WindowRect>& rects) {
  cairo_region_t* r = cairo_region_create();
  for (const WindowRect& w : rects) {
    // With x 1.5 and width 2.2 the edges 1.5 and 3.7 become 1 and 4, three pixels wide, so a
    // partly covered pixel still counts. A rectangle with x 2 and width 0 gives 2 and 2 and is
    // skipped.
    int x0 = static_cast<int>(std::floor(w.x)), y0 = static_cast<int>(std::floor(w.y));
    int x1 = static_cast<int>(std::ceil(w.x + w.width)), y1 = static_cast<int>(std::ceil(w.y + w.height));
    if (x1 <= x0 || y1 <= y0) continue;
    cairo_rectangle_int_t rect{x0, y0, x1 - x0, y1 - y0};
    cairo_region_union_rectangle(r, &rect);
  }
  return r;
}

bool same_runs(const std::vector<XRectangle>& a, const std::vector<XRectangle>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width || a[i].height != b[i].height) return false;
  }
  return true;
}

}  // namespace

void GlibScheduler::after(std::chrono::nanoseconds delay, Task task) {
  // A negative delay counts as zero, and rounding up keeps a task from running early: 1.2 ms waits
  // 2 ms.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, std::chrono::nanoseconds::zero()));
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms.count()), run_once, new Task(std::move(task)),
                     free_task);
}

// Holds the panel's state and its GTK signal handlers. The handlers get a raw pointer to this
// object as their data argument, so it must outlive their connections; ~GtkPanel sees to that.
struct GtkPanel::Impl {
  PanelEvents* events = nullptr;
  ClickCounter clicks;
  // A copy of our own, since GTK frees the event after the handler; begin_drag hands it to GTK as
  // the event that started the drag.
  GdkEvent* last_motion = nullptr;
  std::vector<std::string> drag_uris;
  bool drag_failed = false;
  std::function<bool()> is_dark;
  std::function<std::optional<AccentColour>()> accent;
  GtkWidget* window = nullptr;
  DrawHandler draw;
  ScreenRect frame{0, 0, 400, 100};
  // The shape last given to the X window; empty means none is known, so the next frame without a
  // compositor sets it without comparing.
  std::optional<std::vector<XRectangle>> shape;
  // The part of the window the dock claims for the pointer.
  std::optional<std::vector<WindowRect>> claimed;
  // Without a compositor the X server gives a window the pointer only
  // within its shape: an input-only window over the panel takes it where
  // the dock claims it and the shape leaves it out (the peek pill's band
  // above its line). Its events, drags and drops included, go to the
  // panel's own handlers.
  GdkWindow* band = nullptr;
  // True when the next draw must build a new frame instead of repeating `last`.
  bool wanted = true;
  cairo_surface_t* last = nullptr;
  GdkKeymap* keymap = nullptr;
  gulong keymap_state = 0;

  // A draw the dock asked for paints a new frame; one the X server asked
  // for (an area exposed by a move, a resize or a new shape) repaints the
  // last frame, so every frame is built once.
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->draw) return TRUE;
    if (!self->wanted && self->last) {
      self->blit(cr, self->last);
      return TRUE;
    }
    // Cleared before the handler runs, so a request_draw made from inside it is kept for another
    // frame.
    self->wanted = false;
    self->draw([self, cr](const PixelFrame& f) { self->paint(cr, f); });
    return TRUE;
  }

  static gboolean on_motion(GtkWidget*, GdkEventMotion* e, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->last_motion) gdk_event_free(self->last_motion);
    self->last_motion = gdk_event_copy(reinterpret_cast<GdkEvent*>(e));
    if (self->events) self->events->on_motion(static_cast<float>(e->x), static_cast<float>(e->y));
    return TRUE;
  }

  // XKB reports every change of the keyboard's state, whichever window
  // has the focus.
  static void on_keymap_state(GdkKeymap*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->events) self->events->on_modifiers_changed();
  }

  // A grab taking the pointer (a drag starting here, anyone's menu) is no
  // exit, and the crossing that ends it goes to the window under the
  // pointer, maybe not this one: the view is told of both and looks where
  // the pointer is.
  static gboolean on_crossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // INFERIOR means the pointer passed between the window and a child of it, so it has not left
    // the panel.
    if (!self->events || e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
    if (e->mode == GDK_CROSSING_GRAB || e->mode == GDK_CROSSING_GTK_GRAB) {
      if (e->type == GDK_LEAVE_NOTIFY) self->events->on_grab(true);
      return FALSE;
    }
    if (e->mode == GDK_CROSSING_UNGRAB || e->mode == GDK_CROSSING_GTK_UNGRAB) {
      self->events->on_grab(false);
      return FALSE;
    }
    if (e->mode != GDK_CROSSING_NORMAL) return FALSE;
    if (e->type == GDK_ENTER_NOTIFY) {
      self->events->on_enter(static_cast<float>(e->x), static_cast<float>(e->y));
    } else {
      self->events->on_leave();
    }
    return FALSE;
  }

  static gboolean on_grab_broken(GtkWidget*, GdkEventGrabBroken*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->events) self->events->on_grab(false);
    return FALSE;
  }

  static gboolean on_button_press(GtkWidget* w, GdkEventButton* e, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (e->type != GDK_BUTTON_PRESS) return TRUE;  // GDK's own double and triple clicks
    if (e->button != 1 && e->button != 3) return FALSE;
    gint time = 400, distance = 5;
    g_object_get(gtk_widget_get_settings(w), "gtk-double-click-time", &time, "gtk-double-click-distance", &distance,
                 nullptr);
    int count = self->clicks.press(e->time, e->x, e->y, static_cast<int>(e->button), static_cast<uint32_t>(time),
                                   distance);
    if (self->events) {
      self->events->on_press(static_cast<float>(e->x), static_cast<float>(e->y), static_cast<int>(e->button), count);
    }
    return TRUE;
  }

  static gboolean on_button_release(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->events) self->events->on_release(static_cast<int>(e->button));
    return TRUE;
  }

  static gboolean on_drag_motion(GtkWidget*, GdkDragContext* ctx, gint, gint, guint time, gpointer) {
    // The position is not looked at: a drag is offered a copy anywhere over the window, and TRUE
    // tells GTK that this is a drop zone.
    gdk_drag_status(ctx, GDK_ACTION_COPY, time);
    return TRUE;
  }

  static gboolean on_drag_drop(GtkWidget* w, GdkDragContext* ctx, gint, gint, guint time, gpointer) {
    // A drop without a file list is finished as failed at once; otherwise the data is asked for
    // and on_drag_data_received finishes the drop. One of the two must happen, or the source is
    // left waiting.
    GdkAtom target = gtk_drag_dest_find_target(w, ctx, nullptr);
    if (target == GDK_NONE) {
      gtk_drag_finish(ctx, FALSE, FALSE, time);
      return TRUE;
    }
    gtk_drag_get_data(w, ctx, target, time);
    return TRUE;
  }

  static void on_drag_data_received(GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                                    guint time, gpointer user) {
    auto* self = static_cast<Impl*>(user);
    std::vector<std::string> paths;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
      for (gchar** u = uris; *u; ++u) {
        if (g_ascii_strncasecmp(*u, "file://", 7) != 0) continue;
        if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
          paths.emplace_back(path);
          g_free(path);
        }
      }
      g_strfreev(uris);
    }
    // Success needs a usable path, a listener and its consent, tested in that order. The FALSE
    // passed below tells the source not to delete its data.
    bool ok = !paths.empty() && self->events && self->events->on_drop(std::move(paths));
    gtk_drag_finish(ctx, ok, FALSE, time);
  }

  static void on_drag_begin(GtkWidget*, GdkDragContext* ctx, gpointer data) {
    static_cast<Impl*>(data)->drag_failed = false;
    gtk_drag_set_icon_default(ctx);
  }

  static void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user) {
    auto* self = static_cast<Impl*>(user);
    std::vector<gchar*> uris;
    for (auto& u : self->drag_uris) uris.push_back(u.data());
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(data, uris.data());
  }

  // Recorded for on_drag_end, which GTK calls afterwards; FALSE leaves GTK's own handling of the
  // failure in place.
  static gboolean on_drag_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer data) {
    static_cast<Impl*>(data)->drag_failed = true;
    return FALSE;
  }

  static void on_drag_end(GtkWidget*, GdkDragContext* ctx, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    bool none = self->drag_failed || gdk_drag_context_get_selected_action(ctx) == 0;
    self->drag_uris.clear();
    if (self->events) self->events->on_drag_end(none);
  }

  void blit(cairo_t* cr, cairo_surface_t* s) {
    cairo_save(cr);
    // SOURCE replaces the pixels, alpha included; the default operator would blend a transparent
    // frame over what was there.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  void paint(cairo_t* cr, const PixelFrame& f) {
    int w = static_cast<int>(f.width), h = static_cast<int>(f.height);
    if (!last || cairo_image_surface_get_width(last) != w || cairo_image_surface_get_height(last) != h) {
      if (last) cairo_surface_destroy(last);
      last = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    // Cairo requires this flush before its pixels are written directly, and the mark_dirty
    // afterwards, or it may draw stale contents.
    cairo_surface_flush(last);
    int stride = cairo_image_surface_get_stride(last);
    uint8_t* dst = cairo_image_surface_get_data(last);
    if (composited()) {
      // Copied row by row, since the surface's stride may differ from the frame's: 10 pixels are
      // 40 bytes, whatever padding follows in either.
      for (int y = 0; y < h; ++y) std::memcpy(dst + y * stride, f.data + y * f.stride, size_t(w) * 4);
    } else {
      opaque_pixels(f, dst, stride);
    }
    cairo_surface_mark_dirty(last);
    update_shape(f);
    blit(cr, last);
  }

  bool composited() const { return gdk_screen_is_composited(gtk_widget_get_screen(window)); }

  // A compositor started or stopped: the shape goes or comes with the next frame.
  static void on_composited_changed(GdkScreen* screen, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GdkWindow* gw = self->window ? gtk_widget_get_window(self->window) : nullptr;
    // A compositor that has started shows transparency itself, so the bounding shape comes off at
    // once; after one has stopped, the next paint sets a shape. Forgetting `shape` below makes
    // update_shape apply it afresh and keeps the band hidden until then.
    if (gw && GDK_IS_X11_WINDOW(gw) && gdk_screen_is_composited(screen)) {
      XShapeCombineMask(GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw)), GDK_WINDOW_XID(gw), ShapeBounding, 0, 0,
                        None, ShapeSet);
    }
    self->shape.reset();
    self->wanted = true;
    self->update_band();
    if (self->window) gtk_widget_queue_draw(self->window);
  }

  void update_band() {
    if (!window) return;
    GdkWindow* gw = gtk_widget_get_window(window);
    cairo_region_t* uncovered = nullptr;
    // The band is what the dock claims minus what the shape covers, in window coordinates: a claim
    // 100 wide and 20 high over a shape filling rows 15 to 19 leaves rows 0 to 14. With a
    // compositor, a hidden panel, no claim or no shape yet, the band is hidden.
    if (gw && GDK_IS_X11_WINDOW(gw) && !composited() && gtk_widget_get_visible(window) && claimed && shape) {
      uncovered = region_of(*claimed);
      cairo_region_t* solid = cairo_region_create();
      for (const XRectangle& r : *shape) {
        cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
        cairo_region_union_rectangle(solid, &rect);
      }
      cairo_region_subtract(uncovered, solid);
      cairo_region_destroy(solid);
    }
    if (!uncovered || cairo_region_is_empty(uncovered)) {
      if (uncovered) cairo_region_destroy(uncovered);
      if (band) gdk_window_hide(band);
      return;
    }
    // The band has the panel's position and size, so a region computed in the panel's coordinates
    // fits it without shifting.
    const int x = static_cast<int>(frame.x), y = static_cast<int>(frame.y);
    const int w = std::max(1, static_cast<int>(frame.width)), h = std::max(1, static_cast<int>(frame.height));
    if (!band) {
      GdkWindowAttr attr{};
      attr.wclass = GDK_INPUT_ONLY;
      attr.window_type = GDK_WINDOW_TEMP;
      attr.x = x;
      attr.y = y;
      attr.width = w;
      attr.height = h;
      attr.event_mask = GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                        GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK;
      band = gdk_window_new(nullptr, &attr, GDK_WA_X | GDK_WA_Y);
      // Not a window the window manager frames (GDK does not make an
      // input-only one override-redirect by its type).
      gdk_window_set_override_redirect(band, TRUE);
      // Routes the band's events to the panel's widget; ~GtkPanel removes this link before it
      // destroys the band.
      gdk_window_set_user_data(band, window);
      // A drag source looks for the drop target under the pointer, and finds
      // this window there: it answers as the panel does.
      gdk_window_register_dnd(band);
    }
    gdk_window_move_resize(band, x, y, w, h);
    gdk_window_input_shape_combine_region(band, uncovered, 0, 0);
    cairo_region_destroy(uncovered);
    gdk_window_show(band);
    gdk_window_raise(band);
  }

  // Without a compositor the RGBA visual shows black where the frame is
  // transparent: the window takes the frame's solid part as its shape. It
  // is set on the X window itself: GDK would also clip its own drawing to a
  // shape it knows of, and a fully transparent frame would then never be
  // redrawn.
  void update_shape(const PixelFrame& f) {
    GdkWindow* gw = gtk_widget_get_window(window);
    if (!gw || !GDK_IS_X11_WINDOW(gw) || composited()) return;
    auto runs = shape_rects(f);
    if (shape && same_runs(*shape, runs)) return;
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
    // YXBanded promises the X server rectangles sorted by row and then by column, so solid_runs
    // has to deliver them in that order. An empty list shapes the window down to nothing.
    XShapeCombineRectangles(dpy, GDK_WINDOW_XID(gw), ShapeBounding, 0, 0, runs.data(), static_cast<int>(runs.size()),
                            ShapeSet, YXBanded);
    shape = std::move(runs);
    update_band();
  }
};

GtkPanel::GtkPanel(std::function<bool()> is_dark, std::function<std::optional<AccentColour>()> accent)
    : impl_(std::make_unique<Impl>()) {
  impl_->is_dark = std::move(is_dark);
  impl_->accent = std::move(accent);
}

GtkPanel::~GtkPanel() {
  // The keymap and the screen outlive the panel, so the handlers there must be disconnected by
  // hand; the window's own go with the window. `impl_` is freed after this body, so handlers run
  // by the destruction still find it.
  if (impl_->keymap_state) g_signal_handler_disconnect(impl_->keymap, impl_->keymap_state);
  if (impl_->band) {
    gdk_window_set_user_data(impl_->band, nullptr);
    gdk_window_destroy(impl_->band);
  }
  if (impl_->window) {
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(impl_->window), impl_.get());
    gtk_widget_destroy(impl_->window);
  }
  if (impl_->last_motion) gdk_event_free(impl_->last_motion);
  if (impl_->last) cairo_surface_destroy(impl_->last);
}

// Builds the window once: a second call returns true and keeps the first draw handler. The window
// stays hidden until order_front.
bool GtkPanel::create(DrawHandler draw) {
  if (impl_->window) return true;
  if (!gdk_display_get_default()) return false;
  GtkWidget* w = gtk_window_new(GTK_WINDOW_POPUP);
  if (!w) return false;
  gtk_window_set_title(GTK_WINDOW(w), kDockWindowTitle);
  gtk_window_set_accept_focus(GTK_WINDOW(w), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(w), FALSE);
  gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(w), FALSE);
  gtk_widget_set_app_paintable(w, TRUE);
  // The visual has to be chosen before the window is realized; a screen without an RGBA visual
  // keeps the default one.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w))) gtk_widget_set_visual(w, rgba);
  gtk_window_set_default_size(GTK_WINDOW(w), 400, 100);
  gtk_widget_set_size_request(w, 400, 100);
  impl_->draw = std::move(draw);
  g_signal_connect(w, "draw", G_CALLBACK(Impl::on_draw), impl_.get());
  gtk_widget_add_events(w, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                               GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  Impl* impl = impl_.get();
  g_signal_connect(w, "motion-notify-event", G_CALLBACK(Impl::on_motion), impl);
  g_signal_connect(w, "enter-notify-event", G_CALLBACK(Impl::on_crossing), impl);
  g_signal_connect(w, "leave-notify-event", G_CALLBACK(Impl::on_crossing), impl);
  g_signal_connect(w, "grab-broken-event", G_CALLBACK(Impl::on_grab_broken), impl);
  g_signal_connect(w, "button-press-event", G_CALLBACK(Impl::on_button_press), impl);
  g_signal_connect(w, "button-release-event", G_CALLBACK(Impl::on_button_release), impl);
  // A drop target for file lists, with every answer our own.
  GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_dest_set(w, static_cast<GtkDestDefaults>(0), &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(w, "drag-motion", G_CALLBACK(Impl::on_drag_motion), impl);
  g_signal_connect(w, "drag-drop", G_CALLBACK(Impl::on_drag_drop), impl);
  g_signal_connect(w, "drag-data-received", G_CALLBACK(Impl::on_drag_data_received), impl);
  g_signal_connect(w, "drag-begin", G_CALLBACK(Impl::on_drag_begin), impl);
  g_signal_connect(w, "drag-data-get", G_CALLBACK(Impl::on_drag_data_get), impl);
  g_signal_connect(w, "drag-failed", G_CALLBACK(Impl::on_drag_failed), impl);
  g_signal_connect(w, "drag-end", G_CALLBACK(Impl::on_drag_end), impl);
  impl_->keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  impl_->keymap_state = g_signal_connect(impl_->keymap, "state-changed", G_CALLBACK(Impl::on_keymap_state), impl);
  g_signal_connect(gtk_widget_get_screen(w), "composited-changed", G_CALLBACK(Impl::on_composited_changed), impl);
  impl_->window = w;
  // The X window exists from here, hidden, so tests can find it by title.
  gtk_widget_realize(w);
  return true;
}

bool GtkPanel::exists() const { return impl_->window != nullptr; }

ScreenRect GtkPanel::frame() const { return impl_->frame; }

void GtkPanel::set_frame(const ScreenRect& f) {
  bool resized = f.width != impl_->frame.width || f.height != impl_->frame.height;
  impl_->frame = f;
  impl_->wanted = true;
  if (!impl_->window) return;
  GtkWindow* w = GTK_WINDOW(impl_->window);
  gtk_window_move(w, static_cast<int>(f.x), static_cast<int>(f.y));
  impl_->update_band();
  if (!resized) {
    gtk_widget_queue_draw(impl_->window);
    return;
  }
  // The new size reaches the window with its configure event, which
  // redraws it whole: one frame, not one at each size.
  int width = std::max(1, static_cast<int>(f.width)), height = std::max(1, static_cast<int>(f.height));
  // The size request has to change as well, because a window that is not resizable takes its size
  // from it.
  gtk_widget_set_size_request(impl_->window, width, height);
  gtk_window_resize(w, width, height);
  if (!gtk_widget_get_visible(impl_->window)) gtk_widget_queue_draw(impl_->window);
}

void GtkPanel::request_draw() {
  // Without this mark on_draw would repeat the last frame instead of asking for a new one.
  impl_->wanted = true;
  if (impl_->window) gtk_widget_queue_draw(impl_->window);
}

void GtkPanel::order_front() {
  if (!impl_->window) return;
  gtk_widget_show(impl_->window);
  if (GdkWindow* gw = gtk_widget_get_window(impl_->window)) gdk_window_raise(gw);
  // Comes after the raise, so that the band ends up above the panel.
  impl_->update_band();
}

void GtkPanel::order_out() {
  if (impl_->window) gtk_widget_hide(impl_->window);
  // With the panel hidden this takes the band away too, so it does not go on catching the pointer.
  impl_->update_band();
}

bool GtkPanel::is_visible() const { return impl_->window && gtk_widget_get_visible(impl_->window); }

void GtkPanel::set_alpha(double alpha) {
  if (impl_->window) gtk_widget_set_opacity(impl_->window, std::clamp(alpha, 0.0, 1.0));
}

std::optional<MainScreen> GtkPanel::main_screen(std::optional<ScreenPoint> at) const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  int x = 0, y = 0;
  // The given point decides, else the pointer's position; if neither is to be had, 0, 0 stays. GDK
  // picks a nearby monitor for a point that lies outside them.
  if (at) {
    x = static_cast<int>(at->x);
    y = static_cast<int>(at->y);
  } else if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) gdk_device_get_position(pointer, nullptr, &x, &y);
  }
  GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
  if (!m) return std::nullopt;
  GdkRectangle work;
  // The work area leaves out the room that desktop bars reserve on this monitor. The height
  // returned beside it is the whole root window's, or the work area's bottom edge if there is no
  // root window.
  gdk_monitor_get_workarea(m, &work);
  GdkWindow* root = gdk_get_default_root_window();
  double root_height = root ? gdk_window_get_height(root) : work.y + work.height;
  return MainScreen{{double(work.x), double(work.y), double(work.width), double(work.height)}, root_height};
}

Modifiers GtkPanel::modifiers() const {
  Modifiers m;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return m;
  // Reads the keyboard's state at this moment, not that of an earlier event. Mod1 counts as
  // option, and either Super or Mod4 as command.
  guint state = gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(display));
  m.shift = state & GDK_SHIFT_MASK;
  m.control = state & GDK_CONTROL_MASK;
  m.option = state & GDK_MOD1_MASK;
  m.command = state & (GDK_SUPER_MASK | GDK_MOD4_MASK);
  return m;
}

bool GtkPanel::system_is_dark() const { return impl_->is_dark ? impl_->is_dark() : false; }

std::optional<AccentColour> GtkPanel::system_accent() const {
  return impl_->accent ? impl_->accent() : std::nullopt;
}

// The panel keeps the pointer without owning it: the listener must live until it is replaced or
// set to null, which silences the handlers.
void GtkPanel::set_events(PanelEvents* events) { impl_->events = events; }

void GtkPanel::set_input_region(const std::optional<std::vector<WindowRect>>& region) {
  impl_->claimed = region;
  if (!impl_->window) return;
  GdkWindow* gw = gtk_widget_get_window(impl_->window);
  if (!gw) return;
  // No region makes the whole window take the pointer again; a region with no rectangles is
  // different and lets the pointer through everywhere.
  if (!region) {
    gdk_window_input_shape_combine_region(gw, nullptr, 0, 0);
  } else {
    cairo_region_t* r = region_of(*region);
    gdk_window_input_shape_combine_region(gw, r, 0, 0);
    cairo_region_destroy(r);
  }
  impl_->update_band();
}

std::optional<ScreenPoint> GtkPanel::pointer() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!device) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(device, nullptr, &x, &y);
  return ScreenPoint{double(x), double(y)};
}

bool GtkPanel::begin_drag(const std::vector<std::string>& paths) {
  if (!impl_->window || paths.empty()) return false;
  std::vector<std::string> uris;
  for (const auto& p : paths) {
    gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    if (!uri) continue;
    uris.emplace_back(uri);
    g_free(uri);
  }
  if (uris.empty()) return false;
  // Stored before the drag begins, so the list is there when a target asks on_drag_data_get for
  // it; cleared again if GTK starts no drag.
  impl_->drag_uris = std::move(uris);
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);
  // The 1 is the mouse button held for the drag, the left one; -1, -1 leaves the start position
  // for GTK to work out.
  GdkDragContext* ctx = gtk_drag_begin_with_coordinates(
      impl_->window, targets, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE), 1, impl_->last_motion,
      -1, -1);
  gtk_target_list_unref(targets);
  if (!ctx) impl_->drag_uris.clear();
  return ctx != nullptr;
}

}  // namespace platform::linux
