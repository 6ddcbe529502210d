// The shell's GTK pieces on a real (virtual) display.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "framework/app.h"
#include "framework/asset_server.h"
#include "lib/main_window.h"
#include "lib/setup.h"
#include "modules/tray/bring_forward.h"
#include "lib/icons.h"
#include "common/file.h"
#include "modules/theme_icon/apply.h"
#include "modules/theme_icon/assets.h"
#include "modules/theme_icon/images.h"
#include "modules/tray/indicator.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own runtime folder, where the tray test later looks for its icon files, and
// holds the default main context while it runs.
class Display : public ::testing::Test {
 protected:
  // gtk_init_check reports a missing display instead of ending the process, so the suite fails
  // with a message.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  void SetUp() override {
    env_.set("XDG_RUNTIME_DIR", dir_.path().string());
    // While this thread owns the context, a g_main_context_invoke from another thread is queued
    // for the loop instead of running on that other thread. TearDown releases it once, to match.
    g_main_context_acquire(g_main_context_default());
  }
  void TearDown() override { g_main_context_release(g_main_context_default()); }
  test_support::TempDir dir_{"pebblecove-display"};
  test_support::ScopedEnv env_;
};

// The sides of a list of square icons.
std::vector<uint32_t> sides(GList* list) {
  std::vector<uint32_t> out;
  for (GList* l = list; l; l = l->next) {
    auto* pb = GDK_PIXBUF(l->data);
    // A picture that is not square counts as 0, so it shows up as a difference from the wanted
    // sizes.
    out.push_back(gdk_pixbuf_get_width(pb) == gdk_pixbuf_get_height(pb) ? gdk_pixbuf_get_width(pb) : 0);
  }
  // Both callers pass lists of which GTK hands over only the links; the pictures still belong to
  // GTK and must not be released here.
  g_list_free(list);
  return out;
}

// The application icon on the window, and as every window's default, at
// each window-icon size (none above 256, which X11 would not get).
void expect_app_icons(GtkWindow* win) {
  const std::vector<uint32_t> want(std::begin(theme_icon::kWindowIconSizes), std::end(theme_icon::kWindowIconSizes));
  EXPECT_EQ(sides(gtk_window_get_icon_list(win)), want);
  EXPECT_EQ(sides(gtk_window_get_default_icon_list()), want);
}

// The files of a folder with the extension.
size_t count_files(const fs::path& dir, const char* extension) {
  size_t n = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == extension;
  return n;
}

TEST_F(Display, TrayMenuHasItsItemsAndClicksRunActions) {
  test_support::LogCapture log;
  std::vector<std::string> clicked;
  // The callbacks are given by position, so their order here must follow the fields of
  // tray::Actions; the check of clicked below would show two that were swapped.
  tray::Actions actions{[&] { clicked.push_back("open_settings"); }, [&] { clicked.push_back("show_dock"); },
                        [&] { clicked.push_back("hide_dock"); }, [&] { clicked.push_back("toggle_pause"); },
                        [&] { clicked.push_back("quit"); }};
  ASSERT_TRUE(tray::setup_tray(actions, theme_icon::tray_template_image(), std::nullopt).ok());
  EXPECT_TRUE(tray::tray_exists());
  EXPECT_FALSE(tray::setup_tray(actions, std::nullopt, std::nullopt).ok()) << "built once";

  GList* children = gtk_container_get_children(GTK_CONTAINER(tray::tray_menu()));
  std::vector<std::string> labels;
  for (GList* c = children; c; c = c->next) {
    GtkWidget* w = GTK_WIDGET(c->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(w)) {
      // A separator is noted as "-" but not activated, which is why six labels go with five
      // clicks.
      labels.push_back("-");
      continue;
    }
    labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(w)));
    // Activating emits the item's signal before it returns, so clicked is complete when the loop
    // ends, with no main loop turn needed.
    gtk_menu_item_activate(GTK_MENU_ITEM(w));
  }
  g_list_free(children);
  EXPECT_EQ(labels, (std::vector<std::string>{"Open Settings", "Show Dock", "Hide Dock", "-", "Pause", "Quit"}));
  EXPECT_EQ(clicked,
            (std::vector<std::string>{"open_settings", "show_dock", "hide_dock", "toggle_pause", "quit"}));

  EXPECT_TRUE(log.contains("tray: template image resolved (88x88)")) << log.all();
  EXPECT_TRUE(log.contains("tray: setup_tray completed successfully (icon attached, menu wired)"));
  // The template shows as the symbolic icon in the registered theme path
  // (it is not installed here): the glyph as it is, no tinted picture.
  auto icons = dir_.path() / "com.pebblecove.desktop";
  // The length is passed along, so the embedded bytes need no terminator.
  const std::string glyph(reinterpret_cast<const char*>(theme_icon::TRAY_TEMPLATE_SVG.data()),
                          theme_icon::TRAY_TEMPLATE_SVG.size());
  auto expect_symbolic_only = [&] {
    const std::string file = std::string(tray::kSymbolicIconName) + ".svg";
    // The same file is expected twice: at the root of the theme folder and in the scalable part of
    // its hicolor tree.
    for (const fs::path& path : {icons / file, icons / "hicolor" / "scalable" / "apps" / file}) {
      auto text = common::read_file(path);
      EXPECT_TRUE(text && *text == glyph) << path;
    }
    EXPECT_EQ(count_files(icons, ".png"), 0u) << "no picture beside the icon name";
  };
  expect_symbolic_only();

  // Applying the icons again (as on reopen) shows the same, and sets the
  // window and default icons.
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Called with both values of the flag; neither may add a picture beside the symbolic icon, and
  // the window must end up with the full set of sizes.
  pebblecove_lib::apply_icons(GTK_WINDOW(win), true);
  pebblecove_lib::apply_icons(GTK_WINDOW(win), false);
  expect_symbolic_only();
  expect_app_icons(GTK_WINDOW(win));
  gtk_widget_destroy(win);
}

TEST_F(Display, IconsAskedForWhileTheIconIsDrawnFollowFromTheMainLoop) {
  // Asked for at once after the drawing starts, as at start-up: the call
  // returns without waiting, and the icons are set once it is done.
  theme_icon::prepare_app_icon();
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  pebblecove_lib::apply_icons(GTK_WINDOW(win), false);
  // Monotonic time counts in microseconds, so this allows 20 × 1,000,000 of them, or 20 seconds.
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  // The window's icon appearing is the sign that the drawing is done. The loop has to turn for
  // that, because the result is applied from the main loop.
  while (!gtk_window_get_icon(GTK_WINDOW(win)) && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  expect_app_icons(GTK_WINDOW(win));
  gtk_widget_destroy(win);
}

// A name of its own puts the tests below in a separate suite, with the web window fixture's
// start() and waits.
class MainWindow : public display_test::WebWindowTest {};


TEST_F(MainWindow, HidesOnCloseAndCtrlWAndComesForward) {
  start();
  framework::Window* main = app->window("main");
  ASSERT_NE(main, nullptr);
  // Installed before the first close: a window without such a handler is destroyed when it is
  // closed, and main would then dangle.
  pebblecove_lib::hide_main_on_close(*main);
  ASSERT_TRUE(main->show().ok());
  ASSERT_TRUE(wait_until([&] { return main->is_visible(); }));

  // Several rounds show that the handler is not used up by the first close and that a window
  // hidden this way can come forward again.
  for (int round = 0; round < 3; ++round) {
    gtk_window_close(main->gtk_window());  // as the window manager's close does
    pump(50);
    EXPECT_FALSE(main->is_visible());
    ASSERT_EQ(app->window("main"), main) << "the same window stays";
    tray::bring_main_window_forward(*app);
    EXPECT_TRUE(wait_until([&] { return main->is_visible(); }, 5000));
  }

  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  // gdk_event_free drops a reference to the event's window, so the event needs one of its own;
  // without it the real window would lose one.
  key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(main->gtk_window()))));
  key->key.keyval = GDK_KEY_w;
  key->key.state = GDK_CONTROL_MASK;
  // GDK wants a device on a key event, and one made by hand has none.
  gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  // Hands the event straight to GTK instead of sending it through the display server, so the
  // result does not hang on which window has the keyboard.
  gtk_main_do_event(key);
  gdk_event_free(key);
  pump(50);
  EXPECT_FALSE(main->is_visible());
  EXPECT_EQ(app->window("main"), main);
}

TEST_F(MainWindow, BringForwardWithoutMainWarns) {
  // With no configured windows, start() creates none, and the lookup of "main" has nothing to
  // find.
  start([](framework::Context& c) { c.config.windows.clear(); });
  test_support::LogCapture log;
  tray::bring_main_window_forward(*app);
  pump(50);
  EXPECT_TRUE(log.contains("bring_main_window_forward: main window not found")) << log.all();
}

// The overlay's page waits for the settings window's first show; without a
// settings window it loads at once.
TEST_F(MainWindow, TheOverlayPageLoadsOnceTheSettingsWindowHasShown) {
  start();
  framework::Window* main = app->window("main");
  ASSERT_NE(main, nullptr);
  pebblecove_lib::create_notification_overlay(*app);
  framework::Window* overlay = app->window("notifications");
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(webkit_web_view_get_uri(overlay->web_view()), nullptr) << "nothing loads before the settings window shows";
  ASSERT_TRUE(wait_until([&] { return main->is_visible(); })) << "the settings page shows its window";
  ASSERT_TRUE(wait_for_page(*overlay));
  EXPECT_EQ(std::string(webkit_web_view_get_uri(overlay->web_view())), framework::asset_url("index.html#notifications"));

  bool ran = false;
  // Checked with no loop turn in between: the callback has to run inside this call, not be queued.
  main->when_first_shown([&] { ran = true; });
  EXPECT_TRUE(ran) << "a window already shown runs it at once";
}

TEST_F(MainWindow, WithoutASettingsWindowTheOverlayPageLoadsAtOnce) {
  start([](framework::Context& c) { c.config.windows.clear(); });
  pebblecove_lib::create_notification_overlay(*app);
  framework::Window* overlay = app->window("notifications");
  ASSERT_NE(overlay, nullptr);
  // No loop turn has passed since the overlay was created, so the address shows that the load was
  // asked for during creation.
  ASSERT_NE(webkit_web_view_get_uri(overlay->web_view()), nullptr);
  EXPECT_TRUE(wait_for_page(*overlay));
}

}  // namespace
