/*
 * Starts the application with its embedded front end and drives the default GLib main context by
 * hand, so a test can wait for GTK and WebKit without a blocking loop. The other waits rest on
 * wait_until: pump gives it a clock to watch, run_js spins it until the script's callback has
 * fired, and wait_for_page calls run_js from inside it, so main loop turns can nest. The
 * application lives from start() to TearDown().
 */
#include "display_fixture.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <thread>

#include "lib/build_context.h"
#include "config/embedded_assets.h"
#include "dispatch/invoke_handler.h"

namespace display_test {

using nlohmann::json;

void WebWindowTest::start(const std::function<void(framework::Context&)>& edit) {
  auto context = pebblecove_lib::build_context(config::embedded_assets());
  // The edits must come before the move below: the application takes the context over.
  if (edit) edit(context);
  app = std::make_unique<framework::App>(std::move(context));
  app->set_invoke_handler(dispatch::invoke_handler);
  auto started = app->start();
  ASSERT_TRUE(started.ok()) << started.error();
}

void WebWindowTest::TearDown() {
  // The application goes first, so the loop turns after it can handle what its destruction leaves
  // queued.
  app.reset();
  pump(50);
}

bool WebWindowTest::wait_until(const std::function<bool()>& pred, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The turn never blocks, so the deadline is still checked when no event comes; the short sleep
    // happens only when nothing was dispatched.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void WebWindowTest::pump(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The extra second lets the clock end the wait, not the timeout.
  wait_until([&] { return std::chrono::steady_clock::now() > until; }, ms + 1000);
}

common::Result<json, std::string> WebWindowTest::run_js(framework::Window& window, const std::string& body) {
  struct Outcome {
    bool done = false;
    std::string json_text;
    std::string error;
  } outcome;
  webkit_web_view_call_async_javascript_function(
      window.web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (!value) {
          out->error = error ? error->message : "unknown error";
          if (error) g_error_free(error);
        } else {
          // A body without a return value gives undefined, which has no JSON form; it is reported
          // as null.
          if (jsc_value_is_undefined(value)) {
            out->json_text = "null";
          } else {
            char* text = jsc_value_to_json(value, 0);
            out->json_text = text ? text : "null";
            g_free(text);
          }
          g_object_unref(value);
        }
        out->done = true;
      },
      &outcome);
  if (!wait_until([&] { return outcome.done; })) return common::err(std::string("script timed out"));
  if (!outcome.error.empty()) return common::err(outcome.error);
  return json::parse(outcome.json_text);
}

bool WebWindowTest::wait_for_page(framework::Window& window) {
  return wait_until([&] {
    auto ready = run_js(window, "return typeof window.__PEBBLECOVE_IPC__ === 'object';");
    return ready.ok() && *ready == true;
  });
}

}  // namespace display_test
