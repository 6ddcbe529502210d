// Adding to the stash: a 24-megapixel JPEG (copy and thumbnail) timed beside
// vipsthumbnail and ImageMagick's convert on the same file, printed as
// ratios; and adding 1,000 small files.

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
#include <vips/vips.h>

#include "common/paths.h"
#include "modules/augment/staging/staging.h"
#include "modules/stash/manager.h"
#include "media/vips.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;
constexpr int kSmallFiles = 1000;

struct Setup {
  fs::path dir;
  fs::path photo;
  std::vector<fs::path> small;
};
std::optional<Setup> g_setup;

// A photo-like JPEG: smooth gradients with noise, so it neither compresses
// to nothing nor decodes trivially.
void write_photo(const fs::path& path) {
  if (!media::ensure_vips()) std::abort();
  VipsImage *xy = nullptr, *ramp = nullptr, *noise = nullptr, *joined = nullptr, *bytes = nullptr,
            *srgb = nullptr;
  double scale[] = {255.0 / kPhotoWidth, 255.0 / kPhotoHeight}, offset[] = {0, 0};
  int rc = vips_xyz(&xy, kPhotoWidth, kPhotoHeight, nullptr) ||
           vips_linear(xy, &ramp, scale, offset, 2, nullptr) ||
           vips_gaussnoise(&noise, kPhotoWidth, kPhotoHeight, "mean", 128.0, "sigma", 20.0, nullptr);
  VipsImage* bands[] = {ramp, noise};
  rc = rc || vips_bandjoin(bands, &joined, 2, nullptr) ||
       vips_cast_uchar(joined, &bytes, nullptr) ||
       vips_copy(bytes, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) ||
       vips_jpegsave(srgb, path.c_str(), "Q", 90, nullptr);
  for (VipsImage* i : {xy, ramp, noise, joined, bytes, srgb}) {
    if (i) g_object_unref(i);
  }
  if (rc) std::abort();
}

const Setup& setup() {
  if (!g_setup) g_setup = [] {
    std::string tmpl = (common::temp_dir() / "pebblecove-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    Setup made{tmpl, fs::path(tmpl) / "photo.jpg", {}};
    write_photo(made.photo);
    fs::create_directories(made.dir / "small");
    for (int i = 0; i < kSmallFiles; ++i) {
      made.small.push_back(made.dir / "small" / ("note-" + std::to_string(i) + ".txt"));
      std::ofstream(made.small.back()) << "note " << i << ": a few words of text to stash\n";
    }
    augment::staging::init_staging_root(made.dir / "root");
    return made;
  }();
  return *g_setup;
}

// The tool from the system's own folder, else from PATH.
std::string tool(const std::string& name) {
  fs::path system = fs::path("/usr/bin") / name;
  return ::access(system.c_str(), X_OK) == 0 ? system.string() : name;
}

bool run_tool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  return ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
         ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double g_add_seconds = 0, g_vips_seconds = 0, g_convert_seconds = 0;

template <class Work>
void timed(benchmark::State& state, double& mean_seconds, Work work) {
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    bool ok = work();
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) {
      state.SkipWithError("failed");
      break;
    }
    state.SetIterationTime(secs);
    total += secs;
  }
  if (state.iterations() > 0) mean_seconds = total / static_cast<double>(state.iterations());
}

void BM_AddPhoto24MP(benchmark::State& state) {
  const Setup& s = setup();
  timed(state, g_add_seconds, [&] {
    stash::StashManager mgr;
    auto item = mgr.add_from_path(s.photo.string());
    bool ok = item && item->preview && item->preview->starts_with("data:image/png;base64,");
    if (item) fs::remove_all(fs::path(*item->staged_path).parent_path());
    return ok;
  });
}

void BM_Vipsthumbnail(benchmark::State& state) {
  const Setup& s = setup();
  timed(state, g_vips_seconds, [&] {
    return run_tool({tool("vipsthumbnail"), s.photo.string(), "-s", "256", "-o",
                     (s.dir / "vips-thumb.png").string()});
  });
}

void BM_ConvertResize(benchmark::State& state) {
  const Setup& s = setup();
  timed(state, g_convert_seconds, [&] {
    return run_tool({tool("convert"), s.photo.string(), "-resize", "256x256",
                     (s.dir / "convert-thumb.png").string()});
  });
}

void BM_Add1000SmallFiles(benchmark::State& state) {
  const Setup& s = setup();
  double mean = 0;
  timed(state, mean, [&] {
    stash::StashManager mgr;
    for (const auto& file : s.small) {
      if (!mgr.add_from_path(file.string())) return false;
    }
    for (const auto& item : *mgr.items()) fs::remove_all(fs::path(*item.staged_path).parent_path());
    return true;
  });
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSmallFiles);
}

BENCHMARK(BM_AddPhoto24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Vipsthumbnail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ConvertResize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Add1000SmallFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void print_ratio(const char* what, double ours, double theirs) {
  if (ours > 0 && theirs > 0) {
    std::printf("add_from_path (24 MP JPEG) / %s time ratio: %.3f (%.1f ms vs %.1f ms)\n", what,
                ours / theirs, ours * 1e3, theirs * 1e3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_ratio("vipsthumbnail -s 256", g_add_seconds, g_vips_seconds);
  print_ratio("convert -resize 256x256", g_add_seconds, g_convert_seconds);
  std::error_code ec;
  if (g_setup) fs::remove_all(g_setup->dir, ec);
  return 0;
}
