#pragma once
// Real GTK + WebKit windows on the display that scripts/with-display provides.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "framework/app.h"

namespace display_test {

class WebWindowTest : public ::testing::Test {
 protected:
  // Starts an application with the embedded front end and the given
  // context edits; the windows of its configuration are created.
  void start(const std::function<void(framework::Context&)>& edit = {});
  void TearDown() override;

  // Runs the main loop until pred holds or timeout_ms pass.
  static bool wait_until(const std::function<bool()>& pred, int timeout_ms = 20000);
  static void pump(int ms);

  // Runs an async function body in the page; its awaited result as JSON,
  // or the page's error text.
  static common::Result<nlohmann::json, std::string> run_js(framework::Window& window, const std::string& body);
  // Waits until the page's module script has installed its event receiver.
  static bool wait_for_page(framework::Window& window);

  std::unique_ptr<framework::App> app;
};

}  // namespace display_test
