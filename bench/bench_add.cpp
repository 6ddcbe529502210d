// Adding to the stash: a 24-megapixel JPEG (copy and thumbnail) and 1,000
// small files. After the suite, adding the photo is timed beside
// vipsthumbnail and ImageMagick's convert making a 256 px thumbnail of the
// same file, the three alternated over PEBBLECOVE_BENCH_RUNS rounds (7 by
// default); the medians of wall time and CPU time (every thread, user and
// system) are printed as ratios. The tools' times include their start-up.

#include <spawn.h>
#include <sys/resource.h>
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
#include <vips/vips.h>

#include "common/paths.h"
#include "modules/augment/staging/staging.h"
#include "modules/shell_preview/generate.h"
#include "modules/stash/manager.h"
#include "media/vips.h"

// Works on generated files in one temporary folder, which setup() builds on first use and later
// calls share. The registered benchmarks pass their work to timed(), which reports its own clock
// readings to the library. Once the suite is done, compare_with_tools() takes the same photo
// through add_photo() and the two outside programs, and sample() and median() turn the rounds into
// the printed ratios. The folder must outlive both stages, so main deletes it last.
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
// Stays empty until setup() has finished building. main takes from it the folder to delete.
std::optional<Setup> g_setup;

// A photo-like JPEG: smooth gradients with noise, so it neither compresses
// to nothing nor decodes trivially.
void write_photo(const fs::path& path) {
  if (!media::ensure_vips()) std::abort();
  VipsImage *xy = nullptr, *ramp = nullptr, *noise = nullptr, *joined = nullptr, *bytes = nullptr,
            *srgb = nullptr;
  // vips_xyz yields two bands, x and y, and each gets its own factor to span 0 to 255: x = 3000
  // becomes 127.5 and y = 1000 becomes 63.75.
  double scale[] = {255.0 / kPhotoWidth, 255.0 / kPhotoHeight}, offset[] = {0, 0};
  // libvips calls return 0 on success, so the chain stops at the first failure and leaves the
  // later images null.
  int rc = vips_xyz(&xy, kPhotoWidth, kPhotoHeight, nullptr) ||
           vips_linear(xy, &ramp, scale, offset, 2, nullptr) ||
           vips_gaussnoise(&noise, kPhotoWidth, kPhotoHeight, "mean", 128.0, "sigma", 20.0, nullptr);
  // Filled only now, because ramp and noise get their values in the chain above. The two ramp
  // bands and one noise band make the three that sRGB needs.
  VipsImage* bands[] = {ramp, noise};
  rc = rc || vips_bandjoin(bands, &joined, 2, nullptr) ||
       vips_cast_uchar(joined, &bytes, nullptr) ||
       vips_copy(bytes, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) ||
       vips_jpegsave(srgb, path.c_str(), "Q", 90, nullptr);
  // Released only after the save, since libvips computes pixels lazily and the save is what pulls
  // them through the pipeline.
  for (VipsImage* i : {xy, ramp, noise, joined, bytes, srgb}) {
    if (i) g_object_unref(i);
  }
  if (rc) std::abort();
}

const Setup& setup() {
  if (!g_setup) g_setup = [] {
    std::string tmpl = (common::temp_dir() / "pebblecove-bench-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so from here on tmpl holds the real folder name.
    if (!::mkdtemp(tmpl.data())) std::abort();
    Setup made{tmpl, fs::path(tmpl) / "photo.jpg", {}};
    write_photo(made.photo);
    fs::create_directories(made.dir / "small");
    for (int i = 0; i < kSmallFiles; ++i) {
      made.small.push_back(made.dir / "small" / ("note-" + std::to_string(i) + ".txt"));
      // The temporary stream closes at the end of the statement, so each note is flushed before a
      // benchmark reads it.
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

// Takes its own copy of the arguments because argv needs writable pointers, and these point into
// args until the call returns. posix_spawnp searches PATH for a name without a slash, which is
// what tool() falls back to. A spawn error, death by signal or a non-zero exit all give false.
bool run_tool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  return ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
         ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The clock is read before the result is checked, and a failed run reports no time. Each
// successful pass must call SetIterationTime, because the benchmarks are registered with
// UseManualTime.
template <class Work>
void timed(benchmark::State& state, Work work) {
  for (auto _ : state) {
    const auto start = Clock::now();
    bool ok = work();
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) {
      state.SkipWithError("failed");
      break;
    }
    state.SetIterationTime(secs);
  }
}

bool add_photo(const Setup& s) {
  // A new manager for each call, so the photo always goes into an empty stash.
  stash::StashManager mgr;
  auto item = mgr.add_from_path(s.photo.string());
  // Requires the PNG preview as well as the item, so a run that made no thumbnail counts as
  // failed.
  bool ok = item && item->preview && item->preview->starts_with("data:image/png;base64,");
  if (item) fs::remove_all(fs::path(*item->staged_path).parent_path());
  return ok;
}

void BM_AddPhoto24MP(benchmark::State& state) {
  const Setup& s = setup();
  timed(state, [&] { return add_photo(s); });
}

void BM_Add1000SmallFiles(benchmark::State& state) {
  const Setup& s = setup();
  timed(state, [&] {
    stash::StashManager mgr;
    for (const auto& file : s.small) {
      if (!mgr.add_from_path(file.string())) return false;
    }
    // The init-statement keeps the list in a named variable, so what *list refers to stays alive
    // through the loop.
    for (auto list = mgr.items(); const auto& item : *list) fs::remove_all(fs::path(*item.staged_path).parent_path());
    return true;
  });
  // Three iterations of 1,000 files count as 3,000 items, which makes the reported rate files per
  // second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSmallFiles);
}

// The dock's own picture of the photo for a tile, 256 px.
void BM_NativePreviewPhoto24MP(benchmark::State& state) {
  const Setup& s = setup();
  timed(state, [&] { return shell_preview::generate(s.photo.string(), 256).has_value(); });
}

BENCHMARK(BM_AddPhoto24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NativePreviewPhoto24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Add1000SmallFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// CPU seconds of this process's threads and of its waited-for children.
double cpu_seconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  // Joins whole seconds and microseconds: 1 s and 250,000 µs give 1.25.
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

struct Sample {
  double wall = 0;
  double cpu = 0;
};

// Wall and CPU time of `work`; `who` says whose CPU time it spends.
template <class Work>
Sample sample(int who, Work work) {
  const double cpu0 = cpu_seconds(who);
  const auto start = Clock::now();
  if (!work()) {
    std::fprintf(stderr, "bench_add: a comparison run failed\n");
    std::exit(1);
  }
  // Braced initialisers run left to right, so the wall clock stops before the second CPU reading
  // is taken.
  return {std::chrono::duration<double>(Clock::now() - start).count(), cpu_seconds(who) - cpu0};
}

// Wall and CPU medians are found separately and may come from different rounds. Seven runs give
// index 3, the true middle; four give index 2, the upper of the two middle values. The list must
// not be empty.
Sample median(std::vector<Sample> runs) {
  auto mid = [&](auto field) {
    std::vector<double> v;
    for (const auto& r : runs) v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {mid(&Sample::wall), mid(&Sample::cpu)};
}

void compare_with_tools() {
  const Setup& s = setup();
  const char* env = std::getenv("PEBBLECOVE_BENCH_RUNS");
  // atoi gives 0 for text that is no number, and max raises that to one round, so median() has a
  // value to pick.
  const int runs = std::max(1, env ? std::atoi(env) : 7);
  const std::vector<std::string> vips = {tool("vipsthumbnail"), s.photo.string(), "-s", "256", "-o",
                                         (s.dir / "vips-thumb.png").string()};
  const std::vector<std::string> im = {tool("convert"), s.photo.string(), "-resize", "256x256",
                                       (s.dir / "convert-thumb.png").string()};
  std::vector<Sample> ours, thumb, convert;
  add_photo(s);  // warm: the photo in the page cache, libvips started
  for (int i = 0; i < runs; ++i) {
    // add_photo works inside this process, hence RUSAGE_SELF; the tools are children that run_tool
    // has waited for by the time the second reading is taken.
    ours.push_back(sample(RUSAGE_SELF, [&] { return add_photo(s); }));
    thumb.push_back(sample(RUSAGE_CHILDREN, [&] { return run_tool(vips); }));
    convert.push_back(sample(RUSAGE_CHILDREN, [&] { return run_tool(im); }));
  }
  const Sample o = median(ours), v = median(thumb), c = median(convert);
  std::printf("adding a 24 MP JPEG, median of %d alternated runs:\n", runs);
  std::printf("  add_from_path            %7.1f ms wall  %7.1f ms CPU\n", o.wall * 1e3, o.cpu * 1e3);
  std::printf("  vipsthumbnail -s 256     %7.1f ms wall  %7.1f ms CPU\n", v.wall * 1e3, v.cpu * 1e3);
  std::printf("  convert -resize 256x256  %7.1f ms wall  %7.1f ms CPU\n", c.wall * 1e3, c.cpu * 1e3);
  // Ours is divided by the tool's, so above 1 means slower: 60 ms against 50 ms prints x1.20.
  std::printf("  vs vipsthumbnail: time x%.2f (goal <= 1.2), CPU x%.2f\n", o.wall / v.wall, o.cpu / v.cpu);
  std::printf("  vs convert:       time x%.2f, CPU x%.2f\n", o.wall / c.wall, o.cpu / c.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so anything left is a mistake; leaving here
  // comes before setup() has created any files.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  compare_with_tools();
  std::error_code ec;
  if (g_setup) fs::remove_all(g_setup->dir, ec);
  return 0;
}
