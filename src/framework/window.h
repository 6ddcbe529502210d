#pragma once
// A top-level window with one web view showing a page of the embedded assets.
// Created, used and destroyed on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "framework/events.h"
#include "framework/shape.h"
#include "framework/window_definition.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace framework {

class App;

class Window {
 public:
  // With `related` set, the page runs in that view's web process.
  Window(App& app, WindowDefinition definition, WebKitWebContext* context, PageId page,
         WebKitWebView* related = nullptr);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  App& app() const { return app_; }
  const std::string& label() const { return definition_.label; }
  const WindowDefinition& definition() const { return definition_; }
  PageId page_id() const { return page_; }
  GtkWindow* gtk_window() const;
  WebKitWebView* web_view() const { return view_; }

  // Starts loading the page, once; a definition with load_page set does it
  // when the window is built.
  void load_page();
  // Runs `run` once the window, first shown, is on screen: from the main
  // loop after its first map, so its first frame goes out before the work.
  // At once when that has happened.
  void when_first_shown(std::function<void()> run);

  // Each fails only when the window is gone, or cannot take the focus.
  // set_focus raises the window and asks for the focus with the X server's
  // time, so focus-stealing prevention lets it through without a user event.
  common::Status<std::string> show();
  void hide();
  common::Status<std::string> set_focus();
  void minimize();
  common::Status<std::string> unminimize();
  // A close request: the close handler may keep the window (returning true).
  void close();
  bool is_visible() const;
  bool is_focused() const;
  bool is_minimized() const;
  void set_ignore_cursor_events(bool ignore);
  // What a window shaped by its page shows and takes the pointer on (with
  // set_ignore_cursor_events(true), the pointer passes through it all the same).
  void set_shape(std::vector<ShapeRect> rects);
  void set_always_on_top(bool on);
  void set_skip_taskbar(bool skip);
  void set_position(int x, int y);
  void set_size(int width, int height);
  std::pair<int, int> inner_size() const;
  std::pair<int, int> outer_position() const;
  void start_dragging();
  void toggle_maximize();

  // Called on every close request; return true to keep the window.
  void on_close_requested(std::function<bool(Window&)> handler) { close_handler_ = std::move(handler); }

  // Hands the page an event it registered for; the payload is ASCII JSON
  // text (as json_text writes it with ensure_ascii).
  void deliver_event(std::string_view event, std::shared_ptr<const std::string> payload_json);

 private:
  static int on_delete(GtkWidget*, void*, Window* self);
  static int on_map(GtkWidget*, void*, Window* self);
  void present();
  void run_first_shown_soon();
  static void on_destroy(GtkWidget*, Window* self);
  // The window's X shapes for what it shows now, and whether a compositor runs.
  void apply_shape();
  // A compositor started or stopped: the shapes, and the page told.
  void composited_changed();

  App& app_;
  WindowDefinition definition_;
  PageId page_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::function<bool(Window&)> close_handler_;
  bool ignore_cursor_ = false;
  bool minimized_ = false;
  bool focus_on_map_ = false;  // a focus request came before the window was mapped
  bool page_asked_ = false;
  bool shown_once_ = false;
  bool mapped_once_ = false;
  bool first_shown_ran_ = false;
  unsigned first_shown_source_ = 0;
  std::vector<std::function<void()>> first_shown_;
  std::vector<ShapeRect> page_shape_;
  std::pair<int, int> shaped_size_{-1, -1};
  bool composited_ = false;
};

}  // namespace framework
