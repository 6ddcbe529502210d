/*
 * Opens two floating windows, the item preview and the stash search, keeping one of each by
 * looking it up under a fixed label before building it. Both definitions start from the same
 * frameless base and begin hidden. The preview learns its item from the URL when it is built and
 * from an event when it exists already. Its key handler hides the window instead of destroying it,
 * so the next open finds it again.
 */
#include "commands/windows.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "framework/app.h"
#include "modules/notices/events.h"

namespace commands {

namespace {

constexpr const char* kQuickPreview = "quick-preview";
constexpr const char* kStashSearch = "stash-search";

// Transparent, undecorated, without shadow, on top and centred.
framework::WindowDefinition floating(std::string label, std::string url, std::string title, int width, int height) {
  framework::WindowDefinition d;
  d.label = std::move(label);
  d.url = std::move(url);
  d.title = std::move(title);
  d.width = width;
  d.height = height;
  d.create = false;
  d.transparent = true;
  d.decorations = false;
  d.shadow = false;
  d.always_on_top = true;
  d.center = true;
  return d;
}

// Esc and Space (Shift allowed) hide the preview whatever holds the focus in
// its page: keys typed into the embedded HTML frame never reach the page's
// own handler. Runs before the window hands the key to the web view.
gboolean hide_preview_on_key(GtkWidget* window, GdkEventKey* e, gpointer) {
  // The default mask leaves out Caps Lock and Num Lock, so these do not stop the keys from
  // working. Ctrl+Space leaves the Control bit set and is passed on.
  const guint mods = e->state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK;
  if (mods != 0 || (e->keyval != GDK_KEY_Escape && e->keyval != GDK_KEY_space)) return FALSE;
  gtk_widget_hide(window);
  return TRUE;
}

}  // namespace

// Explicit ranges keep the test independent of the locale, and the bytes of non-ASCII UTF-8
// characters fall outside them. "a_1-B" passes; "a/b" and an id of 65 bytes do not.
bool valid_item_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The id is joined to the URL without escaping, so it must have passed valid_item_id.
framework::WindowDefinition quick_preview_definition(const std::string& item_id) {
  auto d = floating(kQuickPreview, "index.html#preview/" + item_id, "PebbleCove Preview", 720, 540);
  d.min_width = 360;
  d.min_height = 280;
  d.resizable = true;
  // Its page shows it once drawn.
  d.visible = false;
  d.focus = true;
  d.card_radius = 16;
  return d;
}

framework::WindowDefinition stash_search_definition() {
  auto d = floating(kStashSearch, "index.html#search", "PebbleCove Search", 560, 440);
  d.resizable = false;
  // Its page shows it once drawn.
  d.visible = false;
  d.card_inset = 20;
  d.card_radius = 22;
  return d;
}

common::Status<std::string> open_quick_preview(framework::App& app, const std::string& item_id) {
  if (!valid_item_id(item_id)) return common::err(std::string("invalid item id"));
  if (framework::Window* w = app.window(kQuickPreview)) {
    // The existing page is not loaded again, so this event is what tells it which item to show.
    app.emit(notices::kQuickPreviewShow, item_id);
    (void)w->unminimize();
    (void)w->show();
    (void)w->set_focus();
    return common::Unit{};
  }
  auto built = app.create_window(quick_preview_definition(item_id));
  if (!built) return common::err(fmt::format("quick-preview window build: {}", built.error()));
  // Connected once, when the window is built; a reused window still has its handler, and
  // connecting again on each open would stack up calls.
  if (GtkWindow* gtk = built.value()->gtk_window())
    g_signal_connect(gtk, "key-press-event", G_CALLBACK(hide_preview_on_key), nullptr);
  return common::Unit{};
}

common::Status<std::string> open_stash_search(framework::App& app) {
  // Unlike in the preview, a failure to show or focus is returned to the caller.
  if (framework::Window* w = app.window(kStashSearch)) {
    TRY(w->show());
    TRY(w->set_focus());
    return common::Unit{};
  }
  TRY(app.create_window(stash_search_definition()));
  return common::Unit{};
}

std::vector<dispatch::Row> windows_rows() {
  using dispatch::Runs;
  return {
      dispatch::row(
          "open_quick_preview", Runs::MainThread,
          [](framework::App* app, std::string id) { return open_quick_preview(*app, id); }, dispatch::app(),
          dispatch::key<std::string>("itemId")),
      dispatch::row(
          "open_stash_search", Runs::MainThread, [](framework::App* app) { return open_stash_search(*app); },
          dispatch::app()),
  };
}

}  // namespace commands
