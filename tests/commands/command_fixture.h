#pragma once
// Commands through the program's own dispatcher with a recording
// application: a real App that is never started (no display), the shared
// state loaded from a temporary HOME, a fake desktop, and every event the
// commands broadcast recorded in order.

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/uuid.h"
#include "dispatch/invoke_handler.h"
#include "framework/app.h"
#include "framework/main_thread.h"
#include "lib/announcer.h"
#include "modules/native_dock/controller/controller.h"
#include "platform/fake/desktop_shell.h"
#include "state/app_state.h"
#include "support/temp_home.h"

namespace command_test {

using nlohmann::json;
using nlohmann::ordered_json;

class CommandTest : public test_support::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    framework::set_main_thread();
    state = state::AppState::load(data_dir());
    app.manage(state);
    pebblecove_lib::install_announcer(app, *state);
    app.manage<platform::DesktopShell>(shell);
    for (const char* name : {"stash-changed", "dock-notify", "notification-added", "preferences-changed",
                             "quick-preview-show", "conversion-progress"}) {
      app.listen(name, [this, name](const ordered_json& payload) { events.emplace_back(name, payload); });
    }
  }

  std::filesystem::path data_dir() const { return dir() / "data" / "com.pebblecove.desktop"; }

  // One call through the dispatcher; the answer once it has come back.
  framework::Answer call(const std::string& name, json args = json::object()) {
    std::optional<framework::Answer> answer;
    framework::Invocation inv{&app, name, std::move(args), "main",
                              framework::Responder([&](framework::Answer a) { answer = std::move(a); })};
    if (!dispatch::invoke_handler(inv)) return common::err(framework::command_not_found(name));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answer && std::chrono::steady_clock::now() < deadline) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!answer) return common::err(std::string("<no answer>"));
    // A value answered as its text, as the page reads it.
    if (answer->ok()) {
      if (auto text = framework::written_text(answer->value())) return ordered_json::parse(*text);
    }
    return std::move(*answer);
  }

  // The answer's JSON text, or "error: {text}".
  std::string text_of(const std::string& name, json args = json::object()) {
    auto a = call(name, std::move(args));
    return a ? a->dump() : "error: " + a.error();
  }

  // Runs the main loop until `done` holds; false once a deadline that only
  // a hang reaches has passed.
  template <class Pred>
  bool pump_until(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // The payloads of the events recorded with that name, in order.
  std::vector<ordered_json> payloads(const std::string& name) const {
    std::vector<ordered_json> out;
    for (const auto& [n, payload] : events) {
      if (n == name) out.push_back(payload);
    }
    return out;
  }

  // The names of the events recorded since the last call, then forgets them.
  std::vector<std::string> take_event_names() {
    std::vector<std::string> names;
    for (const auto& [name, payload] : events) names.push_back(name);
    events.clear();
    return names;
  }

  // A dock in the state's slot whose every post to the main thread is
  // recorded there as the event "dock" (and not run).
  void attach_dock() {
    struct Recording : platform::MainQueue {
      std::function<void()> on_post;
      void post(platform::Task) override { framework::post(on_post); }
      bool is_main_thread() const override { return true; }
    };
    auto queue = std::make_shared<Recording>();
    queue->on_post = [this] { events.emplace_back("dock", nullptr); };
    platform::Ports ports;
    ports.main = queue;
    state->dock.store(std::make_shared<native_dock::DockController>(ports));
  }

  // An item pushed straight into the stash (no event recorded); its id.
  std::string push(const std::string& name, std::optional<std::string> path, std::optional<std::string> staged) {
    stash::StashItem item;
    item.id = common::uuid_v4();
    item.name = name;
    item.path = std::move(path);
    item.staged_path = std::move(staged);
    state->stash->push_item(item);
    events.clear();
    return item.id;
  }

  // The current list as the windows receive it.
  ordered_json list() const {
    ordered_json out = ordered_json::array();
    for (auto list = state->stash->items(); const auto& item : *list) out.push_back(item.serialize());
    return out;
  }

  framework::App app{framework::Context{}};
  std::shared_ptr<state::AppState> state;
  std::shared_ptr<platform::fake::FakeDesktopShell> shell = std::make_shared<platform::fake::FakeDesktopShell>();
  std::vector<std::pair<std::string, ordered_json>> events;
};

}  // namespace command_test
