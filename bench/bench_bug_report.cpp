// Redaction of hostile log text (long runs of "@", digits and dots) at 4, 16
// and 64 KiB, which must grow linearly, and the time of a whole bug-report
// preview on the main thread with a full 16 KiB log tail.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "commands/bug_report.h"
#include "framework/main_thread.h"
#include "modules/bug_report/redact.h"
#include "state/app_state.h"

namespace {

namespace fs = std::filesystem;

// Text built to make backtracking engines stall on the e-mail, path and
// address rules: "a@" runs, digit-and-dot runs without a boundary, long
// local parts and labels just past their limits.
std::string hostile_text(size_t bytes) {
  const std::string pieces[] = {
      std::string(200, '@'),
      "1.2.3." + std::string(150, '4') + "." + std::string(50, '5'),
      std::string(120, '1') + std::string(120, '.'),
      std::string(300, 'a') + "@" + std::string(64, 'b') + "." + std::string(64, 'c') + "-",
      "/home/" + std::string(200, 'x') + "/\"",
      "Bearer " + std::string(19, 'z') + " eyJ" + std::string(9, 'a') + ".",
      "\n",
  };
  std::string text;
  for (size_t i = 0; text.size() < bytes; ++i) text += pieces[i % std::size(pieces)];
  text.resize(bytes);
  return text;
}

void BM_RedactHostile(benchmark::State& state) {
  const std::string text = hostile_text(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(bug_report::redact(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RedactHostile)->Arg(4 << 10)->Arg(16 << 10)->Arg(64 << 10)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// A state folder with a 10 MiB log whose last 16 KiB are ordinary lines with
// addresses, paths and e-mails to redact.
struct PreviewSetup {
  fs::path root;
  std::shared_ptr<state::AppState> state;
  PreviewSetup() {
    std::string tmpl = (fs::temp_directory_path() / "pebblecove-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    root = tmpl;
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    const fs::path logs = root / "state" / "com.pebblecove.desktop";
    fs::create_directories(logs);
    std::ofstream log(logs / "pebblecove.log", std::ios::binary);
    const std::string line =
        "[2025-03-01][08:00:01][pebblecove_lib::stash][INFO] stash: added /home/jane/Pictures/cat.png for "
        "jane@example.com via 93.184.216.34\n";
    for (size_t written = 0; written < (10u << 20); written += line.size()) log << line;
    state = std::make_shared<state::AppState>();
    state->prefs = std::make_shared<state::SharedPreferences>();
    state->prefs->current = std::make_shared<const preferences::Preferences>();
    state->stash = std::make_shared<stash::StashManager>();
  }
  ~PreviewSetup() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_PrepareBugReport(benchmark::State& state) {
  framework::set_main_thread();
  static PreviewSetup setup;
  commands::BugReportHost host;
  host.screen_count = [] { return 1u; };
  for (auto _ : state) benchmark::DoNotOptimize(commands::prepare_bug_report(*setup.state, host));
}
BENCHMARK(BM_PrepareBugReport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
