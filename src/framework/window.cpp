#include "framework/window.h"

#include <malloc.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "framework/app.h"
#include "framework/asset_server.h"

// Last: Xlib defines macros (Status, ...) that clash with our names.
#include <gdk/gdkx.h>
#undef Status

namespace framework {
namespace {

// Bytes that keep the text alive rather than copying it; with_nul counts
// its terminating NUL in.
GBytes* bytes_lending(std::shared_ptr<const std::string> text, bool with_nul) {
  const char* data = text->c_str();
  const size_t size = text->size() + (with_nul ? 1 : 0);
  auto* held = new std::shared_ptr<const std::string>(std::move(text));
  return g_bytes_new_with_free_func(
      data, size, [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, held);
}

// After a large text went to a page, what building and copying it took is
// handed back to the system once things are quiet: it was freed into
// several threads' heaps, which would keep it.
void hand_back_memory_soon(size_t size) {
  constexpr size_t kLarge = size_t{1} << 20;
  constexpr unsigned kQuietMs = 2000;
  static unsigned source = 0;
  if (size < kLarge) return;
  if (source) g_source_remove(source);
  source = g_timeout_add(kQuietMs, [](gpointer) -> gboolean {
    source = 0;
    ::malloc_trim(0);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

constexpr const char* kHandlerName = "pebblecove";

// Answers one page call through the reply object WebKit handed us. The
// answer is made in the context of the incoming message, the one WebKit
// reads it back with: a value of another context (another VM) would be
// read across VMs and corrupt their heaps.
Responder make_responder(WebKitScriptMessageReply* reply, JSCContext* context) {
  webkit_script_message_reply_ref(reply);
  struct Ref {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    ~Ref() {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
  };
  std::shared_ptr<Ref> ref(new Ref{reply, JSC_CONTEXT(g_object_ref(context))});  // one Ref, one unref
  return Responder::with_text([ref](std::string reply) {
    // ASCII text from bytes becomes a one-byte script string at once, not
    // through a two-byte copy of the whole text first.
    auto text = std::make_shared<const std::string>(std::move(reply));
    hand_back_memory_soon(text->size());
    GBytes* bytes = bytes_lending(std::move(text), false);
    JSCValue* value = jsc_value_new_string_from_bytes(ref->context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(ref->reply, value);
    g_object_unref(value);
  });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, Window* self) {
  Responder responder = make_responder(reply, jsc_value_get_context(value));
  if (!jsc_value_is_string(value)) {
    responder.respond(common::err(std::string("invalid invoke message")));
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::string copy(text ? text : "");
  g_free(text);
  self->app().handle_message(*self, copy, responder);
  return TRUE;
}

// Pages never leave the embedded assets: no other address, no new windows.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, Window*) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // "about:srcdoc" is a frame showing the text its page gave it.
    if (!uri || (!is_asset_url(uri) && std::string_view(uri) != "about:srcdoc")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, Window*) { return nullptr; }

std::string gone(const std::string& label) { return fmt::format("window `{}` no longer exists", label); }

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, Window* self) {
  if (event == WEBKIT_LOAD_COMMITTED) self->app().events().forget_page(self->page_id());
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, Window* self) {
  self->app().emit_to(self->label(), event->in ? "pebblecove://focus" : "pebblecove://blur", nullptr);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, bool* minimized) {
  *minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

// The window's label, and when it was built (milliseconds since the epoch,
// comparable with the page's performance.timeOrigin).
std::string metadata_script(const std::string& label) {
  const double created_ms = static_cast<double>(g_get_real_time()) / 1000.0;
  const std::string json = nlohmann::json{{"currentWindow", {{"label", label}, {"createdAt", created_ms}}}}.dump(
      -1, ' ', true, nlohmann::json::error_handler_t::replace);
  return "Object.defineProperty(window, '__PEBBLECOVE_METADATA__', {value: Object.freeze(" + json + ")});";
}

// Marks the page's root with whether its translucent pixels show as such
// (data-compositor "on" or "off"), once the root exists.
std::string compositor_script(bool on) {
  return fmt::format(
      "(() => {{ const mark = () => {{ const root = document.documentElement; if (!root) return false;"
      " root.dataset.compositor = '{}'; return true; }};"
      " if (!mark()) document.addEventListener('readystatechange', mark, {{once: true}}); }})();",
      on ? "on" : "off");
}

// Without accelerated compositing WebKit lays each repaint of a translucent
// region over the last, so a region darkens the more often it is repainted:
// there the page draws as it does without a compositor.
bool view_composites(WebKitWebView* view) {
  return webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)) !=
         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

// The union of the rectangles' pixels.
cairo_region_t* region_of(const std::vector<ShapeRect>& rects) {
  cairo_region_t* region = cairo_region_create();
  for (const ShapeRect& rect : rects) {
    for (const PixelRun& run : rounded_runs(rect)) {
      cairo_rectangle_int_t r{run.x, run.y, run.width, run.height};
      cairo_region_union_rectangle(region, &r);
    }
  }
  return region;
}

}  // namespace

Window::Window(App& app, WindowDefinition definition, WebKitWebContext* context, PageId page,
               WebKitWebView* related)
    : app_(app), definition_(std::move(definition)), page_(page) {
  const auto& d = definition_;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, d.title.c_str());
  gtk_window_set_decorated(win, d.decorations);
  gtk_window_set_resizable(win, d.resizable);
  gtk_window_set_default_size(win, d.width, d.height);
  gtk_window_set_keep_above(win, d.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, d.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, d.skip_taskbar);
  gtk_window_set_accept_focus(win, d.focusable);
  gtk_window_set_focus_on_map(win, d.focus && d.focusable);
  if (d.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (d.min_width && d.min_height) {
    GdkGeometry hints{};
    hints.min_width = *d.min_width;
    hints.min_height = *d.min_height;
    gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (d.x && d.y) gtk_window_move(win, *d.x, *d.y);
  if (d.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
      gtk_widget_set_visual(window_, visual);
    }
    gtk_widget_set_app_paintable(window_, TRUE);
    // The page draws translucent pixels over whatever the buffer held:
    // every frame starts from transparent, or old content shows through.
    g_signal_connect(window_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                       cairo_save(cr);
                       cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                       cairo_set_source_rgba(cr, 0, 0, 0, 0);
                       cairo_paint(cr);
                       cairo_restore(cr);
                       return FALSE;
                     }),
                     nullptr);
  }

  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName, nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::pebblecove", G_CALLBACK(on_message), this);
  WebKitUserScript* script = webkit_user_script_new(metadata_script(d.label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);

  // One web process for all the windows: each more would cost some 70 MB.
  // The related view brings its context and whether automation drives it;
  // the page keeps its own content manager and settings.
  view_ = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                                 content_, nullptr))
                  : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                                 content_, "is-controlled-by-automation",
                                                 app_.automation() ? TRUE : FALSE, nullptr));
  if (d.transparent) {
    composited_ = gdk_screen_is_composited(gtk_widget_get_screen(window_));
    const std::string script = compositor_script(composited_ && view_composites(view_));
    WebKitUserScript* mark = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, mark);
    webkit_user_script_unref(mark);
  }
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // WebKit's own policy on compositing: with it the pages draw the blur
  // behind their menus and popovers, and a translucent page is repainted
  // whole. WEBKIT_DISABLE_COMPOSITING_MODE=1 in the environment turns it off.
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  if (d.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  if (!d.resizable) gtk_widget_set_size_request(GTK_WIDGET(view_), d.width, d.height);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), &minimized_);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  if (d.transparent) {
    // Shaped again at each new size, and when a compositor starts or stops.
    g_signal_connect(window_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* a, Window* self) {
                       if (self->shaped_size_ != std::pair{a->width, a->height}) self->apply_shape();
                     }),
                     this);
    g_signal_connect_swapped(gtk_widget_get_screen(window_), "composited-changed",
                             G_CALLBACK(+[](Window* self) { self->composited_changed(); }), this);
    apply_shape();
  }

  if (d.load_page) load_page();
  gtk_widget_show(GTK_WIDGET(view_));
  if (d.focus && d.focusable) gtk_widget_grab_focus(GTK_WIDGET(view_));
  if (d.visible) {
    gtk_widget_show(window_);
    shown_once_ = true;
  } else {
    // A hidden window gets its X window and its size now: its page lays
    // out at that size while it loads, and showing it only maps it.
    gtk_widget_realize(window_);
  }
}

void Window::load_page() {
  if (page_asked_ || !view_) return;
  page_asked_ = true;
  webkit_web_view_load_uri(view_, asset_url(definition_.url).c_str());
}

void Window::when_first_shown(std::function<void()> run) {
  if (first_shown_ran_) {
    run();
    return;
  }
  first_shown_.push_back(std::move(run));
}

void Window::run_first_shown_soon() {
  if (first_shown_source_ || first_shown_ran_ || !shown_once_ || !mapped_once_) return;
  // Idle priority: after the window's pending redraw.
  first_shown_source_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Window*>(data);
        self->first_shown_source_ = 0;
        self->first_shown_ran_ = true;
        // A callback may show or close windows: run them from a list of their own.
        for (auto& run : std::exchange(self->first_shown_, {})) run();
        return G_SOURCE_REMOVE;
      },
      this);
}

Window::~Window() {
  if (first_shown_source_) g_source_remove(first_shown_source_);
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
  if (window_) {
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(window_), this);
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(window_, &minimized_);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
  }
}

GtkWindow* Window::gtk_window() const { return GTK_WINDOW(window_); }

// A window manager honours an activation with a real timestamp.
void Window::present() {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk && GDK_IS_X11_WINDOW(gdk)) {
    gtk_window_present_with_time(GTK_WINDOW(window_), gdk_x11_get_server_time(gdk));
  } else {
    gtk_window_present(GTK_WINDOW(window_));
  }
}

int Window::on_map(GtkWidget*, void*, Window* self) {
  self->mapped_once_ = true;
  self->run_first_shown_soon();
  if (self->focus_on_map_) {
    self->focus_on_map_ = false;
    self->present();
  }
  return FALSE;
}

int Window::on_delete(GtkWidget*, void*, Window* self) {
  if (self->close_handler_ && self->close_handler_(*self)) return TRUE;
  return FALSE;  // GTK destroys the window
}

void Window::on_destroy(GtkWidget* widget, Window* self) {
  g_signal_handlers_disconnect_by_data(self->content_, self);
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(widget), self);
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->app_.window_destroyed(*self);
}

common::Status<std::string> Window::show() {
  if (!window_) return common::err(gone(label()));
  gtk_widget_show(window_);
  gtk_window_deiconify(GTK_WINDOW(window_));
  shown_once_ = true;
  run_first_shown_soon();
  return common::Unit{};
}

void Window::hide() {
  if (window_) gtk_widget_hide(window_);
}

common::Status<std::string> Window::set_focus() {
  if (!window_) return common::err(gone(label()));
  if (!definition_.focusable) return common::err(fmt::format("window `{}` cannot take the focus", label()));
  // A window manager may pass over a request for a window it has not
  // mapped yet: the request is made again once it is.
  focus_on_map_ = !gtk_widget_get_mapped(window_);
  present();
  return common::Unit{};
}

void Window::minimize() {
  if (window_) gtk_window_iconify(GTK_WINDOW(window_));
}

common::Status<std::string> Window::unminimize() {
  if (!window_) return common::err(gone(label()));
  gtk_window_deiconify(GTK_WINDOW(window_));
  return common::Unit{};
}

void Window::close() {
  if (!window_) return;
  if (close_handler_ && close_handler_(*this)) return;
  gtk_widget_destroy(window_);
}

bool Window::is_visible() const { return window_ && gtk_widget_get_visible(window_); }

bool Window::is_focused() const { return window_ && gtk_window_is_active(GTK_WINDOW(window_)); }

bool Window::is_minimized() const { return minimized_; }

void Window::set_ignore_cursor_events(bool ignore) {
  ignore_cursor_ = ignore;
  if (!window_) return;
  gtk_widget_realize(window_);
  apply_shape();
}

void Window::composited_changed() {
  if (!window_ || !view_) return;
  composited_ = gdk_screen_is_composited(gtk_widget_get_screen(window_));
  apply_shape();
  // Drawn whole again: a part the shape left out was never drawn.
  gtk_widget_queue_draw(window_);
  // The page now, and the page of a reload.
  const std::string script = compositor_script(composited_ && view_composites(view_));
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  webkit_user_content_manager_remove_all_scripts(content_);
  WebKitUserScript* meta = webkit_user_script_new(metadata_script(definition_.label).c_str(),
                                                  WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  WebKitUserScript* mark = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, meta);
  webkit_user_content_manager_add_script(content_, mark);
  webkit_user_script_unref(meta);
  webkit_user_script_unref(mark);
}

void Window::set_shape(std::vector<ShapeRect> rects) {
  if (!definition_.shaped_by_page || !window_) return;
  if (rects != page_shape_) {
    page_shape_ = std::move(rects);
    apply_shape();
  }
  // Mapped only while it shows something: an unmapped window leaves nothing
  // behind on any screen, with or without a compositor.
  if (page_shape_.empty()) {
    hide();
  } else if (!gtk_widget_get_visible(window_)) {
    (void)show();
  }
}

// Without a compositor the RGBA visual shows black where the window is
// transparent: a card window is cut to its card. A window shaped by its page
// is cut to what the page draws in either case, so a part that leaves (a
// toast) leaves nothing of its last frame behind.
void Window::apply_shape() {
  if (!window_) return;
  const auto& d = definition_;
  const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(window_));
  const int width = gtk_widget_get_allocated_width(window_), height = gtk_widget_get_allocated_height(window_);
  shaped_size_ = {width, height};
  cairo_region_t* bounding = nullptr;
  if (d.shaped_by_page) {
    bounding = region_of(page_shape_);
  } else if (d.transparent && !composited && (d.card_inset > 0 || d.card_radius > 0)) {
    bounding = region_of({card_rect(width, height, d.card_inset, d.card_radius)});
  }
  gtk_widget_shape_combine_region(window_, bounding);
  cairo_region_t* input = nullptr;
  if (ignore_cursor_) {
    input = cairo_region_create();
  } else if (d.shaped_by_page) {
    input = cairo_region_copy(bounding);
  }
  gtk_widget_input_shape_combine_region(window_, input);
  if (input) cairo_region_destroy(input);
  if (bounding) cairo_region_destroy(bounding);
}

void Window::set_always_on_top(bool on) {
  if (window_) gtk_window_set_keep_above(GTK_WINDOW(window_), on);
}

void Window::set_skip_taskbar(bool skip) {
  if (!window_) return;
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), skip);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), skip);
}

void Window::set_position(int x, int y) {
  if (window_) gtk_window_move(GTK_WINDOW(window_), x, y);
}

void Window::set_size(int width, int height) {
  if (!window_) return;
  if (!definition_.resizable) gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

std::pair<int, int> Window::inner_size() const {
  if (!view_) return {0, 0};
  return {gtk_widget_get_allocated_width(GTK_WIDGET(view_)), gtk_widget_get_allocated_height(GTK_WIDGET(view_))};
}

std::pair<int, int> Window::outer_position() const {
  int x = 0, y = 0;
  if (window_) gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return {x, y};
}

void Window::start_dragging() {
  if (!window_) return;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, gtk_get_current_event_time());
}

void Window::toggle_maximize() {
  if (!window_ || !definition_.resizable) return;
  if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
}

void Window::deliver_event(std::string_view event, std::shared_ptr<const std::string> payload_json) {
  if (!view_) return;
  hand_back_memory_soon(payload_json->size());
  // The page's text is lent to the call, not copied. JSON text as App
  // writes it for the pages (ASCII, no NUL) is in normal form already:
  // trusted, it is not validated again.
  GBytes* bytes = bytes_lending(std::move(payload_json), true);
  GVariant* payload = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
  g_bytes_unref(bytes);
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(std::string(event).c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", payload);
  webkit_web_view_call_async_javascript_function(
      view_, "const r = window.__PEBBLECOVE_IPC__; if (r) r.event(name, payload);", -1,
      g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace framework
