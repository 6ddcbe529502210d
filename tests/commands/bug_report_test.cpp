// The two bug-report commands through their rows and with a fake host: the
// preview from the shared state and the log folder, the submission with
// the build's settings taken from the environment, the display asked on the
// main thread with the preferences lock free, and what the browser gets.

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "commands/bug_report.h"
#include "dispatch/invoke_handler.h"
#include "framework/app.h"
#include "framework/main_thread.h"
#include "state/app_state.h"
#include "support/scoped_env.h"
#include "support/stage_server.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::string;

constexpr const char* kKeyHex = "f0e1d2c3b4a5968778695a4b3c2d1e0f00112233445566778899aabbccddeeff";

// Runs the main context until done() holds (at most 20 s).
template <class F>
void pump_until(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    // The iteration doesn't block and returns FALSE when nothing was ready, in which case the
    // short sleep keeps the loop from spinning. Running out of time isn't reported here, so
    // callers have to check for their result afterwards.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Each test starts from known preferences, one stashed item and a three-line log, with a local
// server playing the endpoint. call() takes the whole way through the command rows, while
// fake_host() is for calling the command functions directly and watching how they reach the
// display and the browser.
class BugReportCommands : public test_support::StageServerSuite {
 protected:
  void SetUp() override {
    StageServerSuite::SetUp();
    // Declares the current thread to be the main one. The fakes' is_main_thread checks depend on
    // it, and so does pump_until, which has to run on this thread to carry out work posted to it.
    framework::set_main_thread();
    auto prefs = preferences::Preferences::defaults();
    prefs.general.theme = preferences::ThemeMode::Dark;
    state_ = std::make_shared<state::AppState>();
    state_->prefs = std::make_shared<state::SharedPreferences>();
    state_->prefs->current = std::make_shared<const preferences::Preferences>(prefs);
    state_->stash = std::make_shared<stash::StashManager>();
    stash::StashItem item;
    item.id = "8c1f2a34-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
    // The file name, the home path and the mail address in the log are the strings that the
    // preview test searches for later.
    item.name = "secret-plans.pdf";
    item.path = "/home/jane/Documents/secret-plans.pdf";
    state_->stash->push_item(item);
    app_.manage(state_);
    // Of the three lines, the last two are expected in the report, each with one redaction: a path
    // in one and an address in the other. That makes the count of 2 in the preview.
    write_file(dir() / "state" / "com.pebblecove.desktop" / "pebblecove.log",
               "[2025-03-01][08:00:00][x][INFO] first line, dropped\n"
               "[2025-03-01][08:00:01][stash][INFO] added /home/jane/Documents/secret-plans.pdf\n"
               "[2025-03-01][08:00:02][mail][WARN] jane@example.com: mailbox full\n");
  }

  // One call through the rows; the answer once it has arrived.
  std::optional<framework::Answer> call(const string& name, json args) {
    std::optional<framework::Answer> answer;
    framework::Invocation inv{&app_, name, std::move(args), "main",
                              framework::Responder([&](framework::Answer a) { answer = std::move(a); })};
    const auto rows = commands::bug_report_rows();
    if (!dispatch::dispatch(rows, inv)) return std::nullopt;
    // The answer may come after dispatch has returned, so the main context is run until the
    // responder has been called. An empty result means that no row took the command or that no
    // answer came in time; tests assert on it before reading the value.
    pump_until([&] { return answer.has_value(); });
    return answer;
  }

  // A host whose display and browser are fakes recording where and how they
  // were reached.
  commands::BugReportHost fake_host() {
    commands::BugReportHost host;
    host.screen_count = [this] {
      screen_on_main_ = framework::is_main_thread();
      // try_lock returns at once instead of blocking. If a command on a pool thread still held the
      // lock while waiting for this callback, the flag would stay false and the test would fail,
      // where a plain lock would hang.
      prefs_lock_free_ = state_->prefs->mu.try_lock();
      // Released straight away, because the command may need the preferences again after this
      // callback.
      if (prefs_lock_free_) state_->prefs->mu.unlock();
      return 3u;
    };
    host.open_url = [this](const string& url) -> common::Status<string> {
      open_on_main_ = framework::is_main_thread();
      opened_.push_back(url);
      return common::Unit{};
    };
    host.submission = {server().base_url(), dir() / "key", server().ca_file(), "app.pebblecove.app", "0.3.1"};
    write_file(dir() / "key", kKeyHex);
    return host;
  }

  framework::App app_{framework::Context{}};
  std::shared_ptr<state::AppState> state_;
  // Atomic because the callbacks may run on a different thread from the one that reads the flags.
  std::atomic<bool> screen_on_main_{false}, prefs_lock_free_{false}, open_on_main_{false};
  std::vector<string> opened_;
};

TEST_F(BugReportCommands, PreviewShowsTheStateAndTheRedactedLog) {
  auto answer = call("prepare_bug_report", json::object());
  ASSERT_TRUE(answer && answer->ok());
  const json& p = answer->value();
  EXPECT_EQ(p["mandatory"]["appVersion"], "0.3.1");
  EXPECT_EQ(p["mandatory"]["osPlatform"], "linux");
  EXPECT_EQ(p["systemInfo"]["screenCount"], 1) << "no main window";
  // The theme and the single stashed item come from SetUp; the other values are the defaults. The
  // item appears only as a count, without its name or path.
  EXPECT_EQ(p["prefs"], json::parse(R"({"theme":"dark","reducedMotion":false,"stashSlotLimit":20,
                                        "stashTtlHours":24,"hideBehavior":"autoHide","stashItemCount":1})"));
  EXPECT_EQ(p["logs"],
            "[2025-03-01][08:00:01][stash][INFO] added [redacted: USER_PATH_LINUX]\n"
            "[2025-03-01][08:00:02][mail][WARN] [redacted: EMAIL]: mailbox full\n");
  EXPECT_EQ(p["logRedactionCount"], 2);
  const string text = p.dump();
  // The search covers the whole preview and not just the log text, so a leak through any other
  // field would fail as well.
  for (const char* leak : {"secret-plans", "/home/jane", "jane@"}) EXPECT_EQ(text.find(leak), string::npos) << leak;

  // With a fake display: asked once, and with the preferences lock free.
  const auto preview = commands::prepare_bug_report(*state_, fake_host());
  EXPECT_EQ(preview["systemInfo"]["screenCount"], 3);
  EXPECT_TRUE(screen_on_main_);
  EXPECT_TRUE(prefs_lock_free_);
}

TEST_F(BugReportCommands, SubmitRowReadsItsArgumentsAndTheBuildsSettings) {
  // includeLogs is left out. The error has to name the missing field, and the call must end there
  // without reaching the server.
  auto bad = call("submit_bug_report_to_browser", {{"args", {{"includeSystemInfo", true}, {"includePrefs", true}}}});
  ASSERT_TRUE(bad && !bad->ok());
  EXPECT_EQ(bad->error(),
            "invalid args `args` for command `submit_bug_report_to_browser`: missing field `includeLogs`");

  test_support::ScopedEnv env;
  // Clears values that the surrounding environment may hold, so that the first submission falls
  // back on the build's own settings and looks for the key in the configuration folder.
  for (const char* name : {"PEBBLECOVE_BUG_REPORT_URL", "PEBBLECOVE_BUG_REPORT_KEY_FILE", "PEBBLECOVE_BUG_REPORT_CA_FILE"}) {
    env.unset(name);
  }
  const json args = {{"args", {{"includeSystemInfo", true}, {"includePrefs", false}, {"includeLogs", true}}}};
  // The build's key file in the configuration folder is missing.
  auto no_key = call("submit_bug_report_to_browser", args);
  ASSERT_TRUE(no_key && !no_key->ok());
  EXPECT_EQ(no_key->error(), "signing key: cannot read " +
                                 (dir() / "config" / "com.pebblecove.desktop" / "bug-report.key").string() +
                                 ": No such file or directory (os error 2)");

  // Test builds take the endpoint, key and trust store from the environment;
  // an answer on an untrusted host never reaches the browser.
  write_file(dir() / "env.key", kKeyHex);
  env.set("PEBBLECOVE_BUG_REPORT_URL", server().base_url());
  env.set("PEBBLECOVE_BUG_REPORT_KEY_FILE", (dir() / "env.key").string());
  env.set("PEBBLECOVE_BUG_REPORT_CA_FILE", server().ca_file().string());
  server().answer(200, R"({"ok":true,"url":"https://evil.example/review"})");
  auto untrusted = call("submit_bug_report_to_browser", args);
  ASSERT_TRUE(untrusted && !untrusted->ok());
  EXPECT_EQ(untrusted->error(), "Server returned a URL on an untrusted host (evil.example); aborting.");
  const auto requests = server().requests();
  // One request in the whole test: the incomplete arguments and the missing key both stopped the
  // command before anything was sent.
  ASSERT_EQ(requests.size(), 1u);
  // The recorded request holds the body as a string, so it needs a parse of its own before the
  // payload can be read.
  const auto payload = json::parse(requests[0]["body"].get<string>())["payload"];
  EXPECT_TRUE(payload.contains("systemInfo"));
  // A part that was not chosen is left out entirely; it isn't sent as null.
  EXPECT_FALSE(payload.contains("prefs"));
  EXPECT_EQ(payload["logs"], "[2025-03-01][08:00:01][stash][INFO] added [redacted: USER_PATH_LINUX]\n"
                             "[2025-03-01][08:00:02][mail][WARN] [redacted: EMAIL]: mailbox full\n");
}

TEST_F(BugReportCommands, SubmitFromAPoolThreadAsksTheMainThread) {
  server().answer(200, R"({"ok":true,"url":"https://app.pebblecove.app/review/xyz","expiresAt":"in 1 hour"})");
  const auto host = fake_host();
  std::optional<common::Result<bug_report::SubmitResult, string>> result;
  std::atomic<bool> finished{false};
  // The submission needs this thread for the display and the browser, so it runs on another one
  // while the main context is pumped here. Joining straight away would leave both threads waiting
  // for each other.
  std::thread pool([&] {
    result.emplace(commands::submit_bug_report_to_browser(*state_, {true, true, false}, host));
    // Set only after the result has been stored, and the result is read only after the join, so
    // this thread can't see it half written.
    finished = true;
  });
  pump_until([&] { return finished.load(); });
  pool.join();
  ASSERT_TRUE(result && result->ok()) << (result ? result->error() : "no answer");
  EXPECT_EQ(bug_report::to_json(result->value()).dump(),
            R"({"url":"https://app.pebblecove.app/review/xyz","expiresAt":"in 1 hour"})");
  EXPECT_TRUE(screen_on_main_);
  EXPECT_TRUE(prefs_lock_free_);
  EXPECT_TRUE(open_on_main_);
  EXPECT_EQ(opened_, std::vector<string>{"https://app.pebblecove.app/review/xyz"});
  const auto payload = json::parse(server().requests().at(0)["body"].get<string>())["payload"];
  // The 3 comes from the fake display, which shows that the answer obtained on the main thread
  // made it back into the payload sent by the pool thread.
  EXPECT_EQ(payload["systemInfo"]["screenCount"], 3);
  EXPECT_EQ(payload["prefs"]["theme"], "dark");
}

}  // namespace
