// A drop of 1,000 small files on the dock (fake panel, the real worker
// pool): the time from the drop until every file is staged and a frame
// showing them has been drawn (the overflow tile then reads "+981"), and
// the most threads the process had meanwhile. The calling thread is the
// dock's main thread and runs its posts.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/augment/staging/staging.h"
#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/controller/spawn.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "platform/fake/dock_ports.h"
#include "platform/linux/thread_spawner.h"

namespace {

namespace fs = std::filesystem;
namespace nd = native_dock;

// Tasks posted from the thread that built the queue run at once, inside post. Tasks from pool
// workers wait until that thread calls run_posted, so state touched only by posted tasks is never
// touched by a worker.
class QueueMain : public platform::MainQueue {
 public:
  void post(platform::Task task) override {
    if (is_main_thread()) {
      task();
      return;
    }
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(task));
  }
  bool is_main_thread() const override { return std::this_thread::get_id() == main_; }
  // Takes the whole queue under the lock and runs it after letting go, so workers can keep posting
  // while tasks run. What they post meanwhile waits for the next call.
  void run_posted() {
    std::deque<platform::Task> run;
    {
      std::lock_guard lock(mu_);
      run.swap(queue_);
    }
    for (auto& t : run) t();
  }

 private:
  // Set when the object is built, so the queue must be built on the thread that later calls
  // run_posted.
  std::thread::id main_ = std::this_thread::get_id();
  std::mutex mu_;
  std::deque<platform::Task> queue_;
};

// Events are built as the program builds them, then dropped.
class NullHost : public platform::Host {
 public:
  void emit(const std::string&, nlohmann::ordered_json) override {}
};

// Drops each delayed task, so nothing that waits on a timer ever happens here. That is why the
// benchmark renders and displays the dock itself once the files are in.
class NoTimers : public platform::Scheduler {
 public:
  void after(std::chrono::nanoseconds, platform::Task) override {}
};

// The prefix "Threads:" is 8 characters long, and stoi skips the blank that follows it. Without
// such a line the answer is 0, which leaves a running maximum unchanged.
int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return 0;
}

void BM_DropThousandFiles(benchmark::State& state) {
  fs::path work = fs::temp_directory_path() / ("pebblecove-bench-drop-" + std::to_string(::getpid()));
  fs::create_directories(work / "in");
  augment::staging::init_staging_root(work / "stage");
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i) {
    fs::path p = work / "in" / ("file-" + std::to_string(i) + ".txt");
    std::ofstream(p) << "small file " << i << "\n";
    paths.push_back(p.string());
  }
  auto prefs = std::make_shared<preferences::Preferences>();
  // The same 1,000 paths are dropped in each of the five iterations, so the source files have to
  // survive a drop.
  prefs->drop_zone.drag_in_mode = preferences::DragInMode::Copy;
  auto main = std::make_shared<QueueMain>();
  auto panel = std::make_shared<platform::fake::FakePanel>();
  auto host = std::make_shared<NullHost>();
  auto spawner = std::make_shared<platform::linux::ThreadSpawner>();
  platform::Ports ports{std::make_shared<platform::fake::FakeClock>(), std::make_shared<NoTimers>(), main, panel, host,
                        std::make_shared<platform::Sentinel>(), spawner};
  int peak = 0;
  size_t overflow = 0;
  // Each iteration gets a new stash and dock, made while the clock is paused. The panel, the queue
  // and the worker pool are shared by all of them, and the peak runs over the whole benchmark.
  for (auto _ : state) {
    state.PauseTiming();
    nd::reset_main_dock_for_tests();
    auto stash = std::make_shared<stash::StashManager>();
    auto dock = nd::panel::spawn(stash, [prefs] { return std::shared_ptr<const preferences::Preferences>(prefs); },
                                 ports);
    auto* view = dynamic_cast<nd::DockView*>(panel->events);
    state.ResumeTiming();

    view->on_drop(paths);
    for (;;) {
      main->run_posted();
      // Sampled once per pass, so a burst of threads that comes and goes between two passes is not
      // seen.
      peak = std::max(peak, thread_count());
      // Both halves are needed: no pending adds does not by itself say that every path became an
      // item, as an add that failed would also stop being pending.
      bool done = dock.pending_adds() == 0 && stash->items()->size() == paths.size();
      if (done) {
        // A worker may have posted between the first run_posted and the check above. Those tasks
        // run now, so the frame drawn next includes their effect.
        main->run_posted();
        nd::with_dock_state([](nd::MainDockState& d) { d.render(); });
        panel->display();
        break;
      }
      // Bounds the cost of polling, and adds at most about one such sleep to the measured time
      // after the last file is in.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    state.PauseTiming();
    // The overflow tile takes a slot itself, hence the + 1: with 1,000 items and a limit of 20, 19
    // show and 1000 - 20 + 1 = 981 are left for the label.
    overflow = stash->items()->size() - nd::render::clamp_slot_limit(prefs->general.stash_slot_limit) + 1;
    stash->clear();
    stash->clear();
    state.ResumeTiming();
  }
  nd::reset_main_dock_for_tests();
  state.counters["peak_threads"] = peak;
  state.counters["pool_threads"] = static_cast<double>(spawner->pool_threads());
  state.counters["overflow_label"] = static_cast<double>(overflow);
  fs::remove_all(work);
}
// Staging happens on pool threads while this one mostly sleeps, so wall time is what counts; this
// thread's CPU time would miss most of the work.
BENCHMARK(BM_DropThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
