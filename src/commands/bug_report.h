#pragma once
// The bug-report commands: the preview the dialog shows and the submission
// that stages the report and opens its review page.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "dispatch/row.h"
#include "modules/bug_report/submit.h"

namespace state {
class AppState;
}
namespace framework {
class App;
}

namespace commands {

// What the commands reach outside the shared state; tests give their own.
// Both functions are called on the main thread.
struct BugReportHost {
  std::function<uint32_t()> screen_count;
  std::function<common::Status<std::string>(const std::string& url)> open_url;
  bug_report::SubmissionConfig submission;
};

// The program's: the monitors of the "main" window's display, the desktop's
// default browser through GIO, and the build's endpoint, key file and trust
// store (test builds take PEBBLECOVE_BUG_REPORT_URL, _KEY_FILE and _CA_FILE
// from the environment).
BugReportHost bug_report_host(framework::App& app);

// The build's submission settings.
bug_report::SubmissionConfig default_submission_config();

// Main thread. The preferences summary comes from the current snapshot (its
// lock is released at once), the item count from the stash's snapshot.
bug_report::CollectedContext collect_bug_report_context(const state::AppState& state, uint32_t screen_count);

// The preview: the collected context and the count of redaction markers.
nlohmann::ordered_json prepare_bug_report(const state::AppState& state, const BugReportHost& host);

// Any thread; the display and the browser are reached on the main thread.
common::Result<bug_report::SubmitResult, std::string> submit_bug_report_to_browser(
    const state::AppState& state, const bug_report::SubmitArgs& args, const BugReportHost& host);

// "prepare_bug_report" (main thread) and "submit_bug_report_to_browser" (async).
std::vector<dispatch::Row> bug_report_rows();

}  // namespace commands
