/*
 * Runs the program's one status-area icon and its menu through libayatana-appindicator. The state
 * lives in a single process-wide Tray without a lock, and the functions call GTK, so they belong
 * on the main thread. setup_tray comes first: it builds the menu, creates the indicator and then
 * sets the image; until then the setters return an error. An image is shown either as a PNG file
 * written for it or, for the template glyph, by symbolic name, and each way removes the PNG shown
 * before.
 */
#include "modules/tray/indicator.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "common/file.h"
#include "common/paths.h"
#include "common/private_dir.h"
#include "common/log.h"
#include "modules/theme_icon/assets.h"

namespace tray {
namespace fs = std::filesystem;
using theme_icon::IconBitmap;

namespace {

struct Tray {
  // Null until setup_tray has created it; the other functions take this as the sign of whether
  // there is an icon.
  AppIndicator* indicator = nullptr;
  Actions actions;
  std::optional<IconBitmap> image;  // as last given
  // Empty until an icon file is first needed, then kept for later ones.
  fs::path dir;
  fs::path file;  // the image file shown, if any
  unsigned generation = 0;
};

Tray& the_tray() {
  static Tray t;
  return t;
}

// A private folder for the icon files the status area reads.
common::Result<fs::path, std::string> icon_dir() {
  // An unset or relative runtime folder is passed over, and the temporary folder below is used
  // instead.
  if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && rt[0] == '/') {
    fs::path dir = fs::path(rt) / common::kBundleIdentifier;
    if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
      struct stat st{};
      // A folder left by an earlier run is used again, but it must be a real directory owned by
      // this user. lstat does not follow links, so a link of that name fails the test.
      if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) return dir;
    }
  }
  auto dir = common::ensure_private_temp_dir(common::temp_dir(), common::kBundleIdentifier);
  if (!dir) return common::err(std::move(dir).error().message);
  return *dir;
}

// Writes `image` as a new icon file and points the indicator at it; the
// status area caches icons by name, so every image gets a fresh one.
common::Status<std::string> show_image(Tray& t, const IconBitmap& image) {
  if (t.dir.empty()) t.dir = TRY(icon_dir());
  GdkPixbuf* pb = theme_icon::to_pixbuf(image);
  if (!pb) return common::err(std::string("the icon image's buffer does not match its size"));
  // The indicator gets the name without its suffix and finds the file through the theme path. In
  // process 4242 the first image is pebblecove-tray-4242-1, stored with ".png" added. The number
  // goes up even when saving fails, so a name is not used twice.
  std::string name = fmt::format("pebblecove-tray-{}-{}", getpid(), ++t.generation);
  fs::path file = t.dir / (name + ".png");
  GError* error = nullptr;
  bool saved = gdk_pixbuf_save(pb, file.c_str(), "png", &error, nullptr);
  g_object_unref(pb);
  if (!saved) {
    std::string e = error ? error->message : "could not write the icon file";
    g_clear_error(&error);
    return common::err(std::move(e));
  }
  app_indicator_set_icon_theme_path(t.indicator, t.dir.c_str());
  app_indicator_set_icon_full(t.indicator, name.c_str(), kTooltip);
  // The old file goes only after the indicator has been pointed at the new one, so the status area
  // is not left with a name whose file is gone. A failed removal is ignored.
  std::error_code ec;
  if (!t.file.empty()) fs::remove(t.file, ec);
  t.file = file;
  return common::Unit{};
}

// Writes `bytes` to `file` unless it already holds them.
common::Status<std::string> write_if_changed(const fs::path& file, std::span<const unsigned char> bytes) {
  std::string_view want(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto have = common::read_file(file); have && *have == want) return common::Unit{};
  // The error is not looked at here: if the folder could not be made, the write below fails and
  // its message is returned.
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (auto written = common::write_atomically(file, want, 0600); !written) {
    return common::err(std::move(written).error().message);
  }
  return common::Unit{};
}

// Points the indicator at the glyph by its symbolic name, which the status
// area draws in its own text colour. The installed icon theme is asked
// first; otherwise the glyph is written into the private folder, as a plain
// file and under hicolor, and that folder is registered as a theme path.
common::Status<std::string> show_symbolic(Tray& t) {
  // Without a default screen there is no default icon theme to ask, so the private folder is used.
  GtkIconTheme* theme = gdk_screen_get_default() ? gtk_icon_theme_get_default() : nullptr;
  if (theme && gtk_icon_theme_has_icon(theme, kSymbolicIconName)) {
    // Drops the private folder that show_image may have set, since the installed theme has the
    // name.
    app_indicator_set_icon_theme_path(t.indicator, nullptr);
  } else {
    if (t.dir.empty()) t.dir = TRY(icon_dir());
    const std::string file = std::string(kSymbolicIconName) + ".svg";
    TRY(write_if_changed(t.dir / file, theme_icon::TRAY_TEMPLATE_SVG));
    TRY(write_if_changed(t.dir / "hicolor" / "scalable" / "apps" / file, theme_icon::TRAY_TEMPLATE_SVG));
    app_indicator_set_icon_theme_path(t.indicator, t.dir.c_str());
  }
  app_indicator_set_icon_full(t.indicator, kSymbolicIconName, kTooltip);
  std::error_code ec;
  // A PNG left from show_image is no longer shown. Clearing the path as well keeps a later call
  // from removing it again.
  if (!t.file.empty()) fs::remove(t.file, ec);
  t.file.clear();
  return common::Unit{};
}

// The actions are looked up at the time of the click, so the handler needs to carry nothing but
// the entry's id.
void on_item_activate(GtkMenuItem*, gpointer id) {
  on_tray_menu_event(the_tray().actions, static_cast<const char*>(id));
}

}  // namespace

common::Status<std::string> setup_tray(Actions actions, const std::optional<IconBitmap>& template_image,
                                     const std::optional<IconBitmap>& fallback) {
  Tray& t = the_tray();
  // Tested before the actions are stored, so a refused second call leaves those of the existing
  // menu in place.
  if (t.indicator) return common::err(std::string("the menu-bar icon already exists"));
  t.actions = std::move(actions);

  GtkWidget* menu = gtk_menu_new();
  if (!menu) return common::err(std::string("could not create the menu"));
  // An entry without an id becomes a separator and gets no handler.
  for (const MenuEntry& e : kMenu) {
    GtkWidget* item = e.id ? gtk_menu_item_new_with_label(e.label) : gtk_separator_menu_item_new();
    if (!item) return common::err(std::string("could not create a menu item"));
    // Only the pointer is stored with the signal, so the id's text must live as long as the menu.
    if (e.id) g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), const_cast<char*>(e.id));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  // GTK 3 widgets start hidden, so the items have to be shown before the menu is handed over.
  gtk_widget_show_all(menu);

  t.indicator = app_indicator_new(kTrayId, "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!t.indicator) return common::err(std::string("could not create the menu-bar icon"));
  // The status area shows the title where it shows a tooltip.
  app_indicator_set_title(t.indicator, kTooltip);
  app_indicator_set_menu(t.indicator, GTK_MENU(menu));

  // The order matters: set_icon stores the image that set_icon_as_template asks for, and its PNG
  // stays in use if the symbolic step fails. Failures here are logged and do not end the setup, so
  // the menu is still attached.
  if (const auto& image = template_image) {
    common::log::info(kLogTarget, "tray: template image resolved ({}x{})", image->width, image->height);
    if (auto r = set_icon(*image); !r) common::log::warn(kLogTarget, "tray: set_icon failed: {}", r.error());
    if (auto r = set_icon_as_template(); !r) {
      common::log::warn(kLogTarget, "tray: set_icon_as_template failed: {}", r.error());
    }
  } else {
    common::log::warn(kLogTarget,
              "tray: tray_template_image returned None; falling back to default_window_icon (icon will be coloured "
              "rather than tinted-template -- violates the status-area icon guidelines; check icons/themed/tray-template.{{png,svg}})");
    // The fallback is not made a template: that step would replace it with the symbolic glyph.
    if (fallback) {
      if (auto r = set_icon(*fallback); !r) common::log::warn(kLogTarget, "tray: set_icon failed: {}", r.error());
    } else {
      common::log::error(kLogTarget,
                 "tray: fallback default_window_icon also missing; tray icon will be invisible -- check "
                 "{} bundle.icon array and the themed/tray-template.{{png,svg}} assets",
                 "the application context's");
    }
  }
  // A new indicator is passive, which means hidden. It is made active last, once its menu and
  // image have been dealt with.
  app_indicator_set_status(t.indicator, APP_INDICATOR_STATUS_ACTIVE);
  common::log::info(kLogTarget, "tray: setup_tray completed successfully (icon attached, menu wired)");
  return common::Unit{};
}

bool tray_exists() { return the_tray().indicator != nullptr; }

GtkMenu* tray_menu() {
  Tray& t = the_tray();
  // The menu belongs to the indicator, so the caller must not release it.
  return t.indicator ? app_indicator_get_menu(t.indicator) : nullptr;
}

common::Status<std::string> set_icon(const IconBitmap& image) {
  Tray& t = the_tray();
  if (!t.indicator) return common::err(std::string("no menu-bar icon"));
  // Stored before it is shown, so set_icon_as_template can still go ahead when writing the PNG has
  // failed.
  t.image = image;
  return show_image(t, image);
}

common::Status<std::string> set_icon_as_template() {
  Tray& t = the_tray();
  // The stored image is just a condition here. What gets drawn is the glyph from the icon theme or
  // the embedded SVG.
  if (!t.indicator || !t.image) return common::err(std::string("no menu-bar icon image"));
  return show_symbolic(t);
}

}  // namespace tray
