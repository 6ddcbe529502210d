/*
 * Counts how often emit_built calls the functions it is given, to prove that a payload is made
 * just when a listener needs it. Each test sets the main thread, builds an App with no window,
 * emits, and runs the main loop before it looks at the counters. The emits are tried without a
 * listener first, then with back-end listeners registered through listen().
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <nlohmann/json.hpp>

#include "framework/app.h"
#include "framework/main_thread.h"

namespace {

using nlohmann::ordered_json;

// Runs the sources that are ready without waiting, and stops at the first round that dispatches
// nothing.
void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(EmitBuilt, ThePayloadIsBuiltOnlyWhileSomeoneListens) {
  framework::set_main_thread();
  framework::App app{framework::Context{}};
  int built = 0;
  auto payload = [&] {
    ++built;
    return ordered_json::array({1, 2});
  };
  app.emit_built("stash-changed", payload);
  run_pending();
  EXPECT_EQ(built, 0) << "no window, no listener";

  std::vector<ordered_json> heard;
  auto id = app.listen("stash-changed", [&](const ordered_json& p) { heard.push_back(p); });
  app.emit_built("stash-changed", payload);
  // Has no listener of its own, so the count stays at 1: listeners are matched by event name.
  app.emit_built("other-event", payload);
  run_pending();
  EXPECT_EQ(built, 1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].dump(), "[1,2]");

  app.unlisten(id);
  app.emit_built("stash-changed", payload);
  run_pending();
  EXPECT_EQ(built, 1);
}

TEST(EmitBuilt, WithItsOwnTextTheValueIsBuiltOnlyForABackEndListener) {
  framework::set_main_thread();
  framework::App app{framework::Context{}};
  int values = 0;
  int texts = 0;
  auto payload = [&] {
    ++values;
    return ordered_json::array({1, 2});
  };
  auto text = [&] {
    ++texts;
    return std::string("[1,2]");
  };
  app.emit_built("stash-changed", payload, text);
  run_pending();
  EXPECT_EQ(values + texts, 0) << "no window, no listener";

  std::vector<ordered_json> heard;
  auto id = app.listen("stash-changed", [&](const ordered_json& p) { heard.push_back(p); });
  auto again = app.listen("stash-changed", [&](const ordered_json& p) { heard.push_back(p); });
  app.emit_built("stash-changed", payload, text);
  run_pending();
  EXPECT_EQ(values, 1) << "built once for both listeners";
  EXPECT_EQ(texts, 0) << "no page listens";
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].dump(), "[1,2]");
  app.unlisten(id);
  app.unlisten(again);
}

}  // namespace
