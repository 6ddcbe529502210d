// The conversion job and the size estimate as the windows run them:
// through the dispatcher, with the application never started (events go to
// back-end listeners on this thread's main loop).
//
//   bench_jobs job TARGET MAXDIM FILE...   stages the files, converts them
//       with convert_stash_items (TARGET webp or jpeg, quality 85) and prints
//       "job-seconds S" from the call until the "done" event
//       (bench/compare_jobs.sh runs it beside mogrify and vips); with
//       BENCH_JOBS_ROOT and BENCH_JOBS_LIST the outputs stay there, listed.
//   bench_jobs estimate FILE [RUNS]        times estimate_conversion (WebP
//       85 into 1920 px) RUNS times and prints the p50 and p95 in ms, and
//       the page faults of one call (fresh memory is what a loaded machine
//       makes slow).

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "dispatch/invoke_handler.h"
#include "framework/app.h"
#include "framework/main_thread.h"
#include "lib/announcer.h"
#include "state/app_state.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using nlohmann::ordered_json;

struct Bench {
  fs::path root;
  framework::App app{framework::Context{}};
  std::shared_ptr<state::AppState> state;

  bool keep = false;  // BENCH_JOBS_ROOT given: the caller checks the outputs, then removes it

  Bench() {
    if (const char* given = std::getenv("BENCH_JOBS_ROOT")) {
      root = given;
      keep = true;
      fs::create_directories(root);
    } else {
      std::string tmpl = (fs::temp_directory_path() / "pebblecove-jobs-bench-XXXXXX").string();
      if (!::mkdtemp(tmpl.data())) std::abort();
      root = tmpl;
    }
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    ::setenv("TMPDIR", root.c_str(), 1);
    framework::set_main_thread();
    state = state::AppState::load(root / "data" / "com.pebblecove.desktop");
    app.manage(state);
    pebblecove_lib::install_announcer(app, *state);
  }
  ~Bench() {
    std::error_code ec;
    if (!keep) fs::remove_all(root, ec);
  }

  // One call through the dispatcher, the main loop run until it answers.
  framework::Answer call(const std::string& name, json args) {
    std::optional<framework::Answer> answer;
    framework::Invocation inv{&app, name, std::move(args), "main",
                              framework::Responder([&](framework::Answer a) { answer = std::move(a); })};
    dispatch::invoke_handler(inv);
    pump([&] { return answer.has_value(); });
    return std::move(*answer);
  }

  template <class Pred>
  void pump(Pred done) {
    while (!done()) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
};

// User and system time of every thread of the process so far.
double cpu_seconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

json image_target(const char* format, uint32_t max) {
  return {{"type", "image"}, {"format", format}, {"quality", 85}, {"maxDimension", max}};
}

int run_job(const char* format, uint32_t max, const std::vector<std::string>& files) {
  Bench b;
  std::vector<std::string> ids;
  // The batch's adds, their previews made side by side.
  auto added = b.state->stash->add_from_paths(files);
  for (size_t i = 0; i < files.size(); ++i) {
    if (!added[i]) {
      std::fprintf(stderr, "could not stage %s\n", files[i].c_str());
      return 1;
    }
    ids.push_back(added[i]->id);
  }
  std::optional<ordered_json> last;
  b.app.listen("conversion-progress", [&](const ordered_json& p) {
    if (p["phase"] == "done" || p["phase"] == "error") last = p;
  });
  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  auto answer = b.call("convert_stash_items", {{"ids", ids}, {"options", image_target(format, max)}});
  if (!answer) {
    std::fprintf(stderr, "convert_stash_items: %s\n", answer.error().c_str());
    return 1;
  }
  b.pump([&] { return last.has_value(); });
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpu_seconds() - cpu_start;
  if ((*last)["phase"] != "done" || !(*last)["message"].is_null()) {
    std::fprintf(stderr, "job failed: %s\n", last->dump().c_str());
    return 1;
  }
  // The outputs, for the script's checks.
  if (const char* out = std::getenv("BENCH_JOBS_LIST")) {
    FILE* f = std::fopen(out, "w");
    for (auto list = b.state->stash->items(); const auto& item : *list) {
      std::fprintf(f, "%s\n", item.staged_path->c_str());
    }
    std::fclose(f);
  }
  std::printf("job-seconds %.3f\n", secs);
  std::printf("job-cpu-seconds %.3f\n", cpu);
  return 0;
}

int run_estimate(const std::string& file, int runs) {
  Bench b;
  auto item = b.state->stash->add_from_path(file);
  if (!item) return 1;
  std::vector<double> ms;
  auto faults = [] {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
  };
  const long faults_before = faults();
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    auto answer = b.call("estimate_conversion", {{"id", item->id}, {"options", image_target("webp", 1920)}});
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!answer) {
      std::fprintf(stderr, "estimate_conversion: %s\n", answer.error().c_str());
      return 1;
    }
  }
  const long per_call = (faults() - faults_before) / std::max(runs, 1);
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))]; };
  std::printf("estimate %s: p50 %.1f ms  p95 %.1f ms  %ld page faults a call  (%d runs)\n",
              fs::path(file).filename().c_str(), at(0.5), at(0.95), per_call, runs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "job") == 0) {
    return run_job(argv[2], static_cast<uint32_t>(std::stoul(argv[3])), std::vector<std::string>(argv + 4, argv + argc));
  }
  if (argc >= 3 && std::strcmp(argv[1], "estimate") == 0) {
    return run_estimate(argv[2], argc >= 4 ? std::stoi(argv[3]) : 40);
  }
  std::fprintf(stderr, "usage: bench_jobs job webp|jpeg MAXDIM FILE... | bench_jobs estimate FILE [RUNS]\n");
  return 2;
}
