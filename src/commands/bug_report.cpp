#include "commands/bug_report.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

#include "commands/open_share.h"
#include "common/paths.h"
#include "config/hosts.h"
#include "config/identity.h"
#include "framework/app.h"
#include "framework/main_thread.h"
#include "modules/bug_report/signing.h"
#include "state/app_state.h"

namespace commands {
namespace {

// How long a pool thread waits for the main thread before giving up (the
// loop may be ending).
constexpr auto kMainThreadWait = std::chrono::seconds(10);

// Runs fn on the main thread and answers its result; `fallback` when the
// main thread does not get to it in time.
template <class T>
T on_main_thread(std::function<T()> fn, T fallback) {
  if (framework::is_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  framework::post([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (future.wait_for(kMainThreadWait) != std::future_status::ready) return fallback;
  return future.get();
}

uint32_t monitors_of_main_window(framework::App& app) {
  framework::Window* main = app.window("main");
  if (!main || !main->gtk_window()) return 1;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(main->gtk_window()));
  if (!display) return 1;
  const int n = gdk_display_get_n_monitors(display);
  return n < 0 ? 1 : static_cast<uint32_t>(n);
}

#ifdef PEBBLECOVE_AUTOMATION
void override_from_environment(bug_report::SubmissionConfig& c) {
  if (const char* v = std::getenv("PEBBLECOVE_BUG_REPORT_URL"); v && *v) c.base_url = v;
  if (const char* v = std::getenv("PEBBLECOVE_BUG_REPORT_KEY_FILE"); v && *v) c.key_file = v;
  if (const char* v = std::getenv("PEBBLECOVE_BUG_REPORT_CA_FILE"); v && *v) c.ca_file = v;
}
#endif

}  // namespace

bug_report::SubmissionConfig default_submission_config() {
  bug_report::SubmissionConfig c;
  c.base_url = "https://" + std::string(config::kWebAppHost);
  if (auto folder = common::config_home()) c.key_file = *folder / common::kBundleIdentifier / bug_report::kKeyFileName;
  c.web_app_host = std::string(config::kWebAppHost);
  c.app_version = std::string(config::kVersion);
#ifdef PEBBLECOVE_AUTOMATION
  override_from_environment(c);
#endif
  return c;
}

BugReportHost bug_report_host(framework::App& app) {
  BugReportHost host;
  host.screen_count = [&app] { return monitors_of_main_window(app); };
  host.open_url = [&app](const std::string& url) { return launch_default_for_uri(app, url); };
  host.submission = default_submission_config();
  return host;
}

bug_report::CollectedContext collect_bug_report_context(const state::AppState& state, uint32_t screen_count) {
  bug_report::CollectInputs inputs;
  inputs.app_version = std::string(config::kVersion);
  const auto prefs = state.prefs ? state.prefs->snapshot() : nullptr;
  const auto items = state.stash ? state.stash->items() : nullptr;
  const auto count = static_cast<uint32_t>(items ? items->size() : 0);
  inputs.prefs = bug_report::summarize_prefs(prefs ? *prefs : preferences::Preferences::defaults(), count);
  inputs.screen_count = screen_count;
  inputs.log_dir = common::log_dir();
  return bug_report::collect_context(inputs);
}

nlohmann::ordered_json prepare_bug_report(const state::AppState& state, const BugReportHost& host) {
  return bug_report::preview_json(collect_bug_report_context(state, host.screen_count()));
}

common::Result<bug_report::SubmitResult, std::string> submit_bug_report_to_browser(
    const state::AppState& state, const bug_report::SubmitArgs& args, const BugReportHost& host) {
  bug_report::SubmitPorts ports;
  ports.collect = [&] {
    const uint32_t screens = on_main_thread<uint32_t>(host.screen_count, 1);
    return collect_bug_report_context(state, screens);
  };
  ports.open_url = [&](const std::string& url) {
    return on_main_thread<common::Status<std::string>>(
        [open = host.open_url, url] { return open(url); },
        common::err(std::string("the browser could not be started: the main thread did not answer")));
  };
  return bug_report::submit_report(host.submission, args, ports);
}

std::vector<dispatch::Row> bug_report_rows() {
  using dispatch::Runs;
  return {
      dispatch::row(
          "prepare_bug_report", Runs::MainThread,
          [](framework::App* app, std::shared_ptr<state::AppState> state) {
            return nlohmann::ordered_json(prepare_bug_report(*state, bug_report_host(*app)));
          },
          dispatch::app(), dispatch::state<state::AppState>()),
      dispatch::row(
          "submit_bug_report_to_browser", Runs::Async,
          [](framework::App* app, std::shared_ptr<state::AppState> state, bug_report::SubmitArgs args)
              -> common::Result<nlohmann::ordered_json, std::string> {
            const auto done = TRY(submit_bug_report_to_browser(*state, args, bug_report_host(*app)));
            return nlohmann::ordered_json(bug_report::to_json(done));
          },
          dispatch::app(), dispatch::state<state::AppState>(),
          dispatch::key_with("args", bug_report::read_submit_args)),
  };
}

}  // namespace commands
