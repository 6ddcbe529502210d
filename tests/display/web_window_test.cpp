// The embedded page in a real window: policy, module script, invoke, events.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "display_fixture.h"
#include "x_input_shape.h"
#include "dispatch/invoke_handler.h"
#include "framework/asset_server.h"

namespace display_test {
namespace {

using nlohmann::json;

// The pids of this process's children running the web process's program
// (those of earlier tests' windows may still be leaving).
std::set<long> web_process_children() {
  std::set<long> pids;
  // With an error code, a /proc that cannot be opened gives an empty set instead of an exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries that are not processes have no stat file, and a process may end between the listing
    // and the read; both are passed over.
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: comm may hold spaces, so read after its ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    // This also drops "self" and "thread-self", which name this process and not a child of it, so
    // the name turned into a number below is a pid.
    if (ppid != ::getpid()) continue;
    std::error_code link_ec;
    // The program is read from the exe link because comm is cut short by the kernel. The link may
    // be unreadable once the child has ended, and such a child is not counted.
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", link_ec);
    if (!link_ec && exe.filename() == "WebKitWebProcess") pids.insert(std::stol(entry.path().filename().string()));
  }
  return pids;
}

// The raw channel, as the page's bridge uses it.
std::string raw_invoke(const std::string& cmd, const std::string& args_json = "{}") {
  // The command is quoted and escaped by the JSON library, but args_json is pasted in as it stands
  // and must be valid JSON. For "nope" the page sends {cmd: "nope", args: {}} and awaits a reply,
  // which is JSON text as well.
  return "return JSON.parse(await window.webkit.messageHandlers.pebblecove.postMessage(JSON.stringify({cmd: " +
         json(cmd).dump() + ", args: " + args_json + "})));";
}

TEST_F(WebWindowTest, MainWindowLoadsTheEmbeddedPageAndShowsItselfAfterItsFirstRender) {
  start();
  framework::Window* main = app->window("main");
  ASSERT_NE(main, nullptr);
  // The main loop has not turned since start() returned, so this looks at the window before its
  // page could ask for it to be shown.
  EXPECT_FALSE(main->is_visible());
  ASSERT_TRUE(wait_for_page(*main));
  EXPECT_TRUE(wait_until([&] { return main->is_visible(); })) << "the settings page shows its window";

  auto uri = std::string(webkit_web_view_get_uri(main->web_view()));
  EXPECT_EQ(uri, framework::asset_url("index.html"));
  // The page names its current view in an attribute; with no such element the answer is null,
  // which fails the comparison instead of raising a script error.
  auto rendered = run_js(*main, "return document.querySelector('[data-view]')?.dataset.view ?? null;");
  ASSERT_TRUE(rendered.ok()) << rendered.error();
  EXPECT_EQ(*rendered, "settings");
  // The size is waited for, since the window manager settles it after the window is mapped.
  EXPECT_TRUE(wait_until([&] { return main->inner_size() == std::pair{560, 660}; }));
  GtkWidget* win = GTK_WIDGET(main->gtk_window());
  EXPECT_EQ(gtk_widget_get_visual(win), gdk_screen_get_rgba_visual(gtk_widget_get_screen(win)))
      << "a transparent window has an RGBA visual";
  EXPECT_FALSE(gtk_window_get_decorated(main->gtk_window()));
  EXPECT_FALSE(gtk_window_get_resizable(main->gtk_window()));

  // Runs only when the variable is set. The pause gives the page time to paint before the whole
  // screen is saved.
  if (const char* dir = std::getenv("PEBBLECOVE_SCREENSHOT_DIR")) {
    pump(500);
    std::string cmd = std::string("import -window root ") + dir + "/settings-window.png";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

constexpr const char* kNoCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";

TEST_F(WebWindowTest, ViewsPaintWithWebKitsOwnCompositingPolicyAndTheProgramSetsNoSwitch) {
  ::unsetenv(kNoCompositing);
  start();
  // The variable was removed before start(), so finding it now would mean the program had set it.
  EXPECT_EQ(std::getenv(kNoCompositing), nullptr);
  // Untouched settings hold WebKit's own default, so the comparison names no policy and holds
  // whichever one the library uses. They belong to this test and are released at the end.
  WebKitSettings* fresh = webkit_settings_new();
  for (framework::Window* w : app->windows()) {
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(w->web_view())),
              webkit_settings_get_hardware_acceleration_policy(fresh))
        << w->label();
  }
  g_object_unref(fresh);
}

TEST_F(WebWindowTest, AValueTheUserGaveWebKitsCompositingSwitchStays) {
  ::setenv(kNoCompositing, "0", 1);
  start();
  // "0" differs from both an unset variable and a switch turned on, so a start that removed or
  // overwrote it would be noticed.
  const char* value = std::getenv(kNoCompositing);
  EXPECT_STREQ(value ? value : "(unset)", "0");
  ::unsetenv(kNoCompositing);
}

TEST_F(WebWindowTest, ThePageCarriesThePolicyWithTheScriptHashAndInlineScriptsDoNotRun) {
  start();
  framework::Window* main = app->window("main");
  ASSERT_TRUE(wait_for_page(*main));

  // The page reads the headers of its own document.
  auto policy = run_js(*main, "return (await fetch('/index.html')).headers.get('Content-Security-Policy');");
  ASSERT_TRUE(policy.ok()) << policy.error();
  ASSERT_TRUE(policy->is_string()) << policy->dump();
  const std::string hash(app->context().assets->global_script_hashes.front());
  // The search text is one piece, so the hash has to follow 'self' directly within script-src; a
  // hash in another directive would not do.
  EXPECT_NE(policy->get<std::string>().find("script-src 'self' " + hash), std::string::npos) << policy->dump();
  auto script_policy =
      run_js(*main, "const s = document.querySelector('script[type=module]');"
                    "return (await fetch(s.src)).headers.get('Content-Security-Policy');");
  ASSERT_TRUE(script_policy.ok()) << script_policy.error();
  // A missing header reads as null in the page and comes back as JSON null.
  EXPECT_TRUE(script_policy->is_null()) << "scripts are served without a policy";

  // The page tries to run a script that carries no listed hash. Setting the flag is its only
  // effect, and the pause gives it time to run. Comparing with true makes the answer false, not
  // undefined, when the flag was never set.
  auto inline_ran = run_js(*main, R"(
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true;';
    document.head.appendChild(s);
    await new Promise((r) => setTimeout(r, 100));
    return window.__inlineRan === true;)");
  ASSERT_TRUE(inline_ran.ok()) << inline_ran.error();
  EXPECT_EQ(*inline_ran, false);
}

TEST_F(WebWindowTest, InvokeAnswersFromTheDispatcherAndTheFramework) {
  start();
  framework::Window* main = app->window("main");
  ASSERT_TRUE(wait_for_page(*main));

  // A list of name and value pairs becomes a JSON object, so the replies below read as {"error":
  // ...} or {"ok": true, "value": ...}.
  struct Case {
    std::string cmd, args;
    json reply;
  } cases[] = {
      {"nope", "{}", {{"error", "Command nope not found"}}},
      {"plugin:window|set_title", "{}", {{"error", "Command plugin:window|set_title not allowed by ACL"}}},
      {"plugin:process|exit", "{}", {{"error", "Command plugin:process|exit not allowed by ACL"}}},
      {"plugin:window|title", "{}", {{"ok", true}, {"value", "PebbleCove"}}},
      {"plugin:app|version", "{}", {{"ok", true}, {"value", "0.3.1"}}},
      {"plugin:drag|start_drag", R"({"item": ["/nonexistent-pebblecove"], "image": ""})",
       {{"error", "start_drag: /nonexistent-pebblecove: No such file or directory (os error 2)"}}},
      {"plugin:drag|start_drag", R"({"item": ["/"], "image": "", "options": {}})", {{"ok", true}, {"value", nullptr}}},
  };
  for (const auto& c : cases) {
    auto reply = run_js(*main, raw_invoke(c.cmd, c.args));
    // A refused command is still a delivered reply: the refusal is in its "error" field, and this
    // check fails only when the script itself does.
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(*reply, c.reply) << c.cmd;
  }
}

TEST_F(WebWindowTest, AsyncAnswersComeBackOnceFromTheMainThread) {
  start();
  std::thread::id answered_on;
  const dispatch::Row rows[] = {
      dispatch::row("slow_echo", dispatch::Runs::Async,
                    [](std::string text) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(50));
                      return text + "!";
                    },
                    dispatch::key<std::string>("text")),
  };
  app->set_invoke_handler([&](framework::Invocation& inv) {
    // The original responder is copied before it is replaced. The wrapper notes the thread and
    // passes the answer on to that copy; reading inv.responder inside it would lead back to the
    // wrapper.
    framework::Responder inner = inv.responder;
    inv.responder = framework::Responder([&, inner](framework::Answer a) {
      answered_on = std::this_thread::get_id();
      inner.respond(std::move(a));
    });
    return dispatch::dispatch(rows, inv);
  });
  framework::Window* main = app->window("main");
  ASSERT_TRUE(wait_for_page(*main));
  auto reply = run_js(*main, raw_invoke("slow_echo", R"({"text": "hi"})"));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, (json{{"ok", true}, {"value", "hi!"}}));
  // This thread turns the main loop in run_js, so the ids match only if the answer was carried
  // back from the worker to the loop.
  EXPECT_EQ(answered_on, std::this_thread::get_id());
  auto wide = run_js(*main, raw_invoke("slow_echo", R"({"text": "caf\u00e9 \ud83d\ude00"})"));
  ASSERT_TRUE(wide.ok()) << wide.error();
  EXPECT_EQ(*wide, (json{{"ok", true}, {"value", "caf\u00e9 \U0001F600!"}}));

  // A wrong type is answered in the reply's "error" field, with the argument, the command and the
  // value named.
  auto bad = run_js(*main, raw_invoke("slow_echo", R"({"text": 5})"));
  ASSERT_TRUE(bad.ok()) << bad.error();
  EXPECT_EQ(*bad, (json{{"error", "invalid args `text` for command `slow_echo`: invalid type: integer `5`, "
                                  "expected a string"}}));
}

TEST_F(WebWindowTest, EventsFromCppReachListeningPagesAndPageEventsReachEveryone) {
  start();
  framework::Window* main = app->window("main");
  ASSERT_TRUE(wait_for_page(*main));
  // Taken after the first page has loaded, so the web process that serves it is already in the
  // set.
  const std::set<long> before = web_process_children();
  framework::WindowDefinition overlay;
  overlay.label = "notifications";
  overlay.url = "index.html#notifications";
  overlay.visible = false;
  auto second = app->create_window(overlay);
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_TRUE(wait_for_page(**second));
  const std::set<long> after = web_process_children();
  // Asks whether every pid in the second set was in the first. With {10, 11} before, {11} after
  // passes, since an old process may have left, while {11, 12} fails because 12 is new.
  // std::includes needs sorted ranges, which std::set gives.
  EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
      << "the windows' pages share one web process: " << after.size() << " after, " << before.size() << " before";

  // Record what the page's receiver is handed, then register for the event.
  const std::string record = R"(
    window.__heard = [];
    window.__raw = [];
    const receiver = window.__PEBBLECOVE_IPC__;
    const deliver = receiver.event;
    receiver.event = (name, payload) => {
      window.__heard.push([name, JSON.parse(payload)]);
      window.__raw.push(payload);
      deliver(name, payload);
    };
  )";
  // Hook and registration go as one script with the hook first, so no event can reach the page
  // unrecorded. In the other page only the hook is installed for now.
  ASSERT_TRUE(run_js(*main, record + raw_invoke("plugin:event|listen", R"({"event": "stash-changed"})")).ok());
  ASSERT_TRUE(run_js(**second, record + "return null;").ok());

  // Stays null until the listener runs, which the wait near the end relies on.
  json heard_in_cpp;
  app->listen("dock-notify", [&](const json& payload) { heard_in_cpp = payload; });
  // Keys reach the page in the order the payload was built, not sorted.
  // The text reaches the page whole: quotes, escapes and non-ASCII too.
  nlohmann::ordered_json item = {{"name", "n \"caf\u00e9\" 1.50"}, {"id", "a"}, {"x", 0.5}};
  app->emit("stash-changed", nlohmann::ordered_json::array({item}));
  // Neither page registered for this name, so it must not turn up in what they recorded.
  app->emit("no-page-listens", json::object());
  auto heard = [&](framework::Window& w) { return run_js(w, "return window.__heard;"); };
  ASSERT_TRUE(wait_until([&] { auto h = heard(*main); return h.ok() && !h->empty(); }));
  // More time for an event that should not come; without it the exact comparisons could pass too
  // early.
  pump(100);
  // This comparison goes by content, as json keeps its keys sorted. The order is checked next, on
  // the text the page was handed.
  EXPECT_EQ(*heard(*main), json::parse(R"([["stash-changed", [{"id": "a", "name": "n \"caf\u00e9\" 1.50", "x": 0.5}]]])"));
  EXPECT_EQ(*run_js(*main, "return window.__raw;"),
            json::array({R"([{"name":"n \"caf\u00e9\" 1.50","id":"a","x":0.5}])"}));
  EXPECT_EQ(*heard(**second), json::array()) << "a page hears only what it registered for";

  // A page whose listeners take the event as a signal gets no payload.
  ASSERT_TRUE(
      run_js(**second, raw_invoke("plugin:event|listen", R"({"event": "stash-changed", "payload": false})")).ok());
  app->emit("stash-changed", nlohmann::ordered_json::array({item}));
  ASSERT_TRUE(wait_until([&] { auto h = heard(**second); return h.ok() && !h->empty(); }));
  ASSERT_TRUE(wait_until([&] { auto h = heard(*main); return h.ok() && h->size() == 2; }));
  // The receiver is still called with the name, but the text it gets parses to null, although the
  // same emit carried the full list to the other page.
  EXPECT_EQ(*heard(**second), json::parse(R"([["stash-changed", null]])"));
  EXPECT_EQ((*heard(*main))[1], (*heard(*main))[0]) << "the page that reads it still gets the list";

  // The event starts in the second page and is heard by the C++ listener, which was registered on
  // the application and not on a window.
  auto emitted = run_js(**second, raw_invoke("plugin:event|emit", R"({"event": "dock-notify", "payload": {"kind": "info", "title": "Hi"}})"));
  ASSERT_TRUE(emitted.ok()) << emitted.error();
  EXPECT_TRUE(wait_until([&] { return !heard_in_cpp.is_null(); }));
  EXPECT_EQ(heard_in_cpp, (json{{"kind", "info"}, {"title", "Hi"}}));
}

TEST_F(WebWindowTest, PagesNeverLeaveTheEmbeddedAssets) {
  start();
  framework::Window* main = app->window("main");
  ASSERT_TRUE(wait_for_page(*main));
  // Returning null lets the script answer the test, since assigning the address only asks for the
  // navigation.
  ASSERT_TRUE(run_js(*main, "window.location.href = 'https://example.com/'; return null;").ok());
  pump(200);
  // What a file dropped on the page would open.
  ASSERT_TRUE(run_js(*main, "window.location.href = 'file:///etc/hostname'; return null;").ok());
  ASSERT_TRUE(run_js(*main, "window.open('pebblecove://localhost/index.html#search'); return null;").ok());
  // This load is asked for from C++, so it shows that the limit covers more than what the page's
  // own scripts start.
  webkit_web_view_load_html(main->web_view(), "<p>elsewhere</p>", "https://example.com/");
  // A loaded machine may settle late: wait for the page rather than a fixed time.
  pump(300);
  EXPECT_TRUE(wait_until([&] {
    const char* uri = webkit_web_view_get_uri(main->web_view());
    // The address alone could match while a load is still under way, so the view must also have
    // stopped loading.
    return uri && std::string(uri) == framework::asset_url("index.html") && !webkit_web_view_is_loading(main->web_view());
  })) << webkit_web_view_get_uri(main->web_view());
  // window.open was given an address on the application's own scheme, and even that must not add a
  // window.
  EXPECT_EQ(app->windows().size(), 1u);
}

TEST_F(WebWindowTest, ACloseRequestCanKeepTheWindow) {
  start();
  framework::Window* main = app->window("main");
  ASSERT_TRUE(wait_for_page(*main));
  ASSERT_TRUE(wait_until([&] { return main->is_visible(); }));
  // Returning true keeps the window; hiding it is the handler's own doing.
  main->on_close_requested([](framework::Window& w) {
    w.hide();
    return true;
  });
  // The page's close goes through the same handler as any other close. No waiting is needed
  // afterwards: the window is hidden by the time the reply is back.
  auto reply = run_js(*main, raw_invoke("plugin:window|close"));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(app->window("main"), main);
  EXPECT_FALSE(main->is_visible());

  // An empty handler takes the first one away, so the next close destroys the window and its label
  // can no longer be found. After that main must not be used.
  main->on_close_requested({});
  main->close();
  EXPECT_TRUE(wait_until([&] { return app->window("main") == nullptr; }));
}

TEST_F(WebWindowTest, IgnoringCursorEventsEmptiesTheInputShapeUntilThePageTakesThemAgain) {
  start();
  // A page whose view leaves the mouse setting alone.
  framework::WindowDefinition d;
  d.label = "stash-search";
  d.url = "index.html#search";
  d.width = 340;
  d.height = 560;
  d.resizable = false;
  d.visible = false;
  auto built = app->create_window(d);
  ASSERT_TRUE(built.ok()) << built.error();
  framework::Window& overlay = **built;

  // Set before the window is first shown, and kept across hide and show.
  overlay.set_ignore_cursor_events(true);
  ASSERT_TRUE(overlay.show().ok());
  ASSERT_TRUE(wait_until([&] { return overlay.is_visible(); }));
  // An empty shape holds no rectangle that takes the pointer, so clicks go to whatever lies below
  // the window.
  EXPECT_TRUE(input_shape(GTK_WIDGET(overlay.gtk_window())).empty());
  overlay.hide();
  ASSERT_TRUE(overlay.show().ok());
  pump(100);
  EXPECT_TRUE(input_shape(GTK_WIDGET(overlay.gtk_window())).empty());

  // The page's own window operation, both ways.
  ASSERT_TRUE(wait_for_page(overlay));
  auto take = run_js(overlay, raw_invoke("plugin:window|set_ignore_cursor_events", R"({"value": false})"));
  ASSERT_TRUE(take.ok()) << take.error();
  EXPECT_EQ(*take, (json{{"ok", true}, {"value", nullptr}}));
  // Turning it off gives back the whole window as one rectangle, 340 by 560 as defined above, not
  // just the parts the page draws on.
  EXPECT_EQ(input_shape(GTK_WIDGET(overlay.gtk_window())), (std::vector<ShapeRect>{{0, 0, 340, 560}}));
  ASSERT_TRUE(run_js(overlay, raw_invoke("plugin:window|set_ignore_cursor_events", R"({"value": true})")).ok());
  EXPECT_TRUE(input_shape(GTK_WIDGET(overlay.gtk_window())).empty());
  auto bad = run_js(overlay, raw_invoke("plugin:window|set_ignore_cursor_events", R"({"value": "yes"})"));
  ASSERT_TRUE(bad.ok()) << bad.error();
  EXPECT_TRUE(bad->contains("error")) << bad->dump();
  // The refused value leaves the last accepted one, true, in force; had "yes" been read as false,
  // the full rectangle would be back.
  EXPECT_TRUE(input_shape(GTK_WIDGET(overlay.gtk_window())).empty());
}

TEST_F(WebWindowTest, AWindowShapedByItsPageIsMappedAndTakesThePointerOnlyWhereThePageDraws) {
  start();
  framework::WindowDefinition d;
  d.label = "notifications";
  // The settings view under another label: it names no shape and does not
  // show its window itself (the search view shows itself once drawn).
  d.url = "index.html";
  d.width = 340;
  d.height = 560;
  d.resizable = false;
  d.transparent = true;
  d.visible = false;
  // With this set the page's list of rectangles decides both whether the window is mapped and
  // where it takes the pointer.
  d.shaped_by_page = true;
  auto built = app->create_window(d);
  ASSERT_TRUE(built.ok()) << built.error();
  framework::Window& overlay = **built;
  ASSERT_TRUE(wait_for_page(overlay));
  // The page has loaded by now, so it is the missing shape that keeps the window hidden, not a
  // page that is still on its way.
  EXPECT_FALSE(overlay.is_visible()) << "nothing to show";

  auto shaped = run_js(overlay, raw_invoke("plugin:window|set_shape",
                                           R"({"rects": [{"x": 20, "y": 16, "width": 300, "height": 60}]})"));
  ASSERT_TRUE(shaped.ok()) << shaped.error();
  EXPECT_EQ(*shaped, (json{{"ok", true}, {"value", nullptr}}));
  ASSERT_TRUE(wait_until([&] { return overlay.is_visible(); })) << "mapped once it shows something";
  pump(100);
  // The rectangle comes through unchanged, covering x from 20 to 319 and y from 16 to 75; the rest
  // of the 340 by 560 window lets the pointer through.
  EXPECT_EQ(input_shape(GTK_WIDGET(overlay.gtk_window())), (std::vector<ShapeRect>{{20, 16, 300, 60}}));

  // A rectangle without y, width and height is refused as a whole, so the shape set before it
  // stays.
  auto bad = run_js(overlay, raw_invoke("plugin:window|set_shape", R"({"rects": [{"x": 0}]})"));
  ASSERT_TRUE(bad.ok()) << bad.error();
  EXPECT_TRUE(bad->contains("error")) << bad->dump();
  EXPECT_TRUE(overlay.is_visible()) << "a bad list changes nothing";

  // An empty list is a valid one, unlike the bad list above: it says that nothing is drawn and
  // takes the window off the screen.
  ASSERT_TRUE(run_js(overlay, raw_invoke("plugin:window|set_shape", R"({"rects": []})")).ok());
  EXPECT_TRUE(wait_until([&] { return !overlay.is_visible(); })) << "unmapped once it shows nothing";
}

}  // namespace
}  // namespace display_test
