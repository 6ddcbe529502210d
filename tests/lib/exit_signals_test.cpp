/*
 * Raises SIGTERM and SIGINT inside a running GLib main loop and checks that the installed handler
 * receives both. The handler quits the loop at the second signal, and a timeout ends it if one
 * never comes. The order of arrival is left open.
 */
#include "lib/exit_signals.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <vector>

namespace {

TEST(ExitSignals, TermAndIntReachTheMainLoop) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::vector<int> got;
  pebblecove_lib::install_exit_signals([&](int sig) {
    got.push_back(sig);
    if (got.size() == 2) g_main_loop_quit(loop);
  });
  // Raised from an idle callback, so the loop is already running when the signals come;
  // G_SOURCE_REMOVE makes it fire once.
  g_idle_add([](gpointer) { raise(SIGTERM); raise(SIGINT); return G_SOURCE_REMOVE; }, nullptr);
  guint guard = g_timeout_add(5000, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, loop);
  g_main_loop_run(loop);
  // If the timeout fired it has already removed itself, and removing its id again would make GLib
  // complain.
  if (got.size() == 2) g_source_remove(guard);
  g_main_loop_unref(loop);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(std::find(got.begin(), got.end(), SIGTERM), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), SIGINT), got.end());
}

}  // namespace
