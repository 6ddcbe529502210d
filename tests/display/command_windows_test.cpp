// The quick preview and the stash search as real windows: their
// attributes, and how a second open brings them forward.

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands/windows.h"
#include "dispatch/invoke_handler.h"
#include "display_fixture.h"

namespace display_test {
namespace {

// The window's frame on the screen (it has no decorations).
GdkRectangle frame_of(framework::Window& w) {
  GdkRectangle r{};
  if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()))) gdk_window_get_frame_extents(g, &r);
  return r;
}

bool state_has(framework::Window& w, GdkWindowState flag) {
  GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
  return g && (gdk_window_get_state(g) & flag);
}

class CommandWindows : public WebWindowTest {
 protected:
  // The settings window shows (and focuses) itself after its first render:
  // once that happened nothing else takes the focus.
  void start_settled() {
    start();
    framework::Window* main = app->window("main");
    ASSERT_NE(main, nullptr);
    // Its page asks for the focus after the window shows and asks for the
    // activation two frames after that: once that call comes, its focus
    // request has been handled too.
    auto page_done = std::make_shared<bool>(false);
    app->set_invoke_handler([page_done](framework::Invocation& call) {
      if (call.window_label == "main" && call.command == "start_activation") *page_done = true;
      return dispatch::invoke_handler(call);
    });
    ASSERT_TRUE(wait_until([&] { return *page_done && main->is_visible() && main->is_focused(); }));
  }
};

TEST_F(CommandWindows, QuickPreviewIsBuiltOnceThenToldWhichItemToShow) {
  start_settled();
  std::vector<std::string> shown;
  app->listen("quick-preview-show", [&](const nlohmann::ordered_json& id) { shown.push_back(id.get<std::string>()); });

  const std::string first = "8c1f2a34-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
  ASSERT_TRUE(commands::open_quick_preview(*app, first).ok());
  framework::Window* w = app->window("quick-preview");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(wait_until([&] { return w->is_visible() && w->is_focused(); }));
  EXPECT_TRUE(shown.empty()) << "a new window reads the id from its address";
  EXPECT_EQ(w->definition().url, "index.html#preview/" + first);

  GtkWindow* gw = w->gtk_window();
  EXPECT_EQ(std::string(gtk_window_get_title(gw)), "PebbleCove Preview");
  EXPECT_FALSE(gtk_window_get_decorated(gw));
  EXPECT_TRUE(gtk_window_get_resizable(gw));
  EXPECT_EQ(gtk_widget_get_visual(GTK_WIDGET(gw)), gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(gw))));
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(w->web_view()))) << "the page has the keyboard";
  EXPECT_TRUE(wait_until([&] { return state_has(*w, GDK_WINDOW_STATE_ABOVE); })) << "kept above";
  ASSERT_TRUE(wait_until([&] { return w->inner_size() == std::pair{720, 540}; }));
  auto centred = [&](int width, int height) {
    const GdkRectangle at = frame_of(*w);
    return std::abs(at.x - (1280 - width) / 2) <= 2 && std::abs(at.y - (800 - height) / 2) <= 2;
  };
  EXPECT_TRUE(wait_until([&] { return centred(720, 540); }, 5000)) << "centred";
  w->set_size(100, 100);
  EXPECT_TRUE(wait_until([&] { return w->inner_size() == std::pair{360, 280}; }, 5000))
      << "no smaller than its minimum, got " << w->inner_size().first << "x" << w->inner_size().second;

  // Hidden, then minimised: a second open brings it back with the new id.
  w->hide();
  ASSERT_TRUE(commands::open_quick_preview(*app, "second_item-2").ok());
  EXPECT_TRUE(wait_until([&] { return w->is_visible(); }));
  // Asked again until the window manager has done it: a request made
  // before it manages the window shown again is dropped.
  auto asked = std::chrono::steady_clock::time_point{};
  ASSERT_TRUE(wait_until([&] {
    if (w->is_minimized()) return true;
    if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(250)) {
      w->minimize();
      asked = std::chrono::steady_clock::now();
    }
    return false;
  }));
  ASSERT_TRUE(commands::open_quick_preview(*app, "third").ok());
  EXPECT_TRUE(wait_until([&] { return !w->is_minimized() && w->is_visible(); }));
  pump(50);
  EXPECT_EQ(shown, (std::vector<std::string>{"second_item-2", "third"}));
  EXPECT_EQ(app->window("quick-preview"), w) << "the same window";
  EXPECT_EQ(w->definition().url, "index.html#preview/" + first) << "its address is kept";
}

TEST_F(CommandWindows, StashSearchIsShownAgainWhenHiddenAndBuiltAgainWhenDestroyed) {
  start_settled();
  ASSERT_TRUE(commands::open_stash_search(*app).ok());
  framework::Window* w = app->window("stash-search");
  ASSERT_NE(w, nullptr);
  // Focused: the window manager has put it on the screen, so the hide
  // below withdraws a managed window.
  ASSERT_TRUE(wait_until([&] { return w->is_visible() && w->is_focused() && w->inner_size() == std::pair{560, 440}; }));
  EXPECT_FALSE(gtk_window_get_decorated(w->gtk_window()));
  EXPECT_FALSE(gtk_window_get_resizable(w->gtk_window()));
  EXPECT_TRUE(wait_until([&] { return state_has(*w, GDK_WINDOW_STATE_ABOVE); }));
  EXPECT_TRUE(wait_until(
      [&] {
        const GdkRectangle at = frame_of(*w);
        return std::abs(at.x - (1280 - 560) / 2) <= 2 && std::abs(at.y - (800 - 440) / 2) <= 2;
      },
      5000))
      << "centred";

  w->hide();
  ASSERT_FALSE(w->is_visible());
  ASSERT_TRUE(commands::open_stash_search(*app).ok());
  EXPECT_TRUE(wait_until([&] { return w->is_visible() && w->is_focused(); })) << "shown and focused";

  w->close();
  ASSERT_TRUE(wait_until([&] { return app->window("stash-search") == nullptr; }));
  ASSERT_TRUE(commands::open_stash_search(*app).ok());
  framework::Window* again = app->window("stash-search");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(wait_until([&] { return again->is_visible(); })) << "built anew";
}

}  // namespace
}  // namespace display_test
