// Staging a 1 GiB file beside `cp` of the same file. The source is written,
// synced and read once before anything is timed, so neither copy pays for
// flushing it; each copy is then removed and synced untimed, and the two
// alternate. Prints the medians and their ratio.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/paths.h"
#include "modules/augment/staging/staging.h"

// POSIX leaves it to the program to declare this; it passes the benchmark's own environment on to
// cp.
extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A whole multiple of the 4 MiB chunk used to write it: 256 chunks, so the file ends at exactly
// this size.
constexpr size_t kFileSize = size_t{1} << 30;

// The source, the copy made by cp and the staging root all sit under dir, so removing dir at the
// end takes everything with it.
struct Setup {
  fs::path dir;
  fs::path file;
};

// Empty until setup() first runs, which is how main knows whether there is a directory to remove.
std::optional<Setup> g_setup;

// The source file, written on first use with real (non-zero, varying) bytes.
const Setup& setup() {
  if (!g_setup) g_setup = [] {
    std::string tmpl = (common::temp_dir() / "pebblecove-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    Setup made{tmpl, fs::path(tmpl) / "big.bin"};
    std::vector<char> chunk(size_t{4} << 20);
    std::ofstream out(made.file, std::ios::binary);
    for (size_t written = 0, round = 0; written < kFileSize; written += chunk.size(), ++round) {
      // Setting the lowest bit makes every byte odd and so never zero, while the round shifts the
      // pattern from chunk to chunk: byte 0 is 1 in round 0 and 14 | 1 = 15 in round 2.
      for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 31 + round * 7) | 1);
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    if (!out.good()) std::abort();
    out.close();
    ::sync();
    std::ifstream warm(made.file, std::ios::binary);
    // Pulls the file through the page cache. Each read fills a whole chunk, and the one after the
    // last chunk fails and ends the loop.
    while (warm.read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
    }
    augment::staging::init_staging_root(made.dir / "root");
    return made;
  }();
  return *g_setup;
}

// Answers the folder that holds the staged file, so the caller's removal takes the folder along
// with the file. An empty path means that staging failed.
fs::path stage_once(const Setup& s) {
  auto staged = augment::staging::stage_path(s.file);
  return staged ? staged->parent_path() : fs::path();
}

// Measures cp as a user would run it, process start and exit included. The destination name is
// fixed, so each run relies on timed_copy having removed the previous copy.
fs::path cp_once(const Setup& s) {
  const fs::path dest = s.dir / "cp-copy.bin";
  // posix_spawnp takes pointers to non-const characters, so the arguments live in strings that
  // last until the child has been waited for.
  std::string prog = "cp", from = s.file.string(), to = dest.string();
  char* argv[] = {prog.data(), from.data(), to.data(), nullptr};
  pid_t pid = 0;
  int status = 0;
  // The order matters: pid is valid only once the spawn has succeeded, and status only once
  // waitpid has returned that pid. A cp that was killed or exited non-zero counts as a failure.
  if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return fs::path();
  }
  return dest;
}

// Seconds one copy takes; what it made is removed and synced afterwards.
template <class Copy>
double timed_copy(const Setup& s, Copy copy) {
  const auto start = Clock::now();
  const fs::path made = copy(s);
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  // Checked before the removal, so a failed copy ends the run instead of adding a misleadingly
  // short time.
  if (made.empty()) {
    std::fprintf(stderr, "bench_staging: a copy failed\n");
    std::exit(1);
  }
  fs::remove_all(made);
  ::sync();
  return secs;
}

// Passes the library only the seconds of the copy itself, since the removal and sync inside
// timed_copy would otherwise be part of the iteration.
void BM_StagePath(benchmark::State& state) {
  const Setup& s = setup();
  for (auto _ : state) state.SetIterationTime(timed_copy(s, stage_once));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

// UseManualTime makes the library use the times set in the loop. The fixed count keeps it from
// choosing its own number of 1 GiB copies.
BENCHMARK(BM_StagePath)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Sorts its own copy; with five runs it answers the third smallest, so one slow run does not shift
// it.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void compare_with_cp() {
  const Setup& s = setup();
  std::vector<double> stage, cp;
  // Taking turns spreads any slow drift of the machine over both sides.
  for (int i = 0; i < 5; ++i) {
    cp.push_back(timed_copy(s, cp_once));
    stage.push_back(timed_copy(s, stage_once));
  }
  // Above 1 means staging was slower: 600 ms against 500 ms gives 1.200.
  const double o = median(stage), c = median(cp);
  std::printf("stage_path / cp time ratio: %.3f (%.1f ms vs %.1f ms, medians of 5 alternated runs)\n", o / c, o * 1e3,
              c * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs whichever benchmarks the command line selected. If none of them ran, the source file is
  // first made here.
  compare_with_cp();
  std::error_code ec;
  if (g_setup) fs::remove_all(g_setup->dir, ec);
  return 0;
}
