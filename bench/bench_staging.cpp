// Staging a 1 GiB file beside `cp` of the same file; prints the time ratio.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kFileSize = size_t{1} << 30;

struct Setup {
  fs::path dir;
  fs::path file;
};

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
      for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 31 + round * 7) | 1);
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    if (!out.good()) std::abort();
    out.close();
    augment::staging::init_staging_root(made.dir / "root");
    return made;
  }();
  return *g_setup;
}

double g_stage_seconds = 0;
double g_cp_seconds = 0;

template <class Copy>
void run_copies(benchmark::State& state, double& mean_seconds, Copy copy) {
  const Setup& s = setup();
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    fs::path made = copy(s);
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    if (made.empty()) {
      state.SkipWithError("copy failed");
      break;
    }
    state.SetIterationTime(secs);
    total += secs;
    fs::remove_all(made);
  }
  if (state.iterations() > 0) mean_seconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void BM_StagePath(benchmark::State& state) {
  run_copies(state, g_stage_seconds, [](const Setup& s) {
    auto staged = augment::staging::stage_path(s.file);
    return staged ? staged->parent_path() : fs::path();
  });
}

void BM_Cp(benchmark::State& state) {
  run_copies(state, g_cp_seconds, [](const Setup& s) {
    const fs::path dest = s.dir / "cp-copy.bin";
    std::string prog = "cp", from = s.file.string(), to = dest.string();
    char* argv[] = {prog.data(), from.data(), to.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return fs::path();
    }
    return dest;
  });
}

BENCHMARK(BM_Cp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StagePath)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_stage_seconds > 0 && g_cp_seconds > 0) {
    std::printf("stage_path / cp time ratio: %.3f (%.1f ms vs %.1f ms)\n", g_stage_seconds / g_cp_seconds,
                g_stage_seconds * 1e3, g_cp_seconds * 1e3);
  }
  std::error_code ec;
  if (g_setup) fs::remove_all(g_setup->dir, ec);
  return 0;
}
