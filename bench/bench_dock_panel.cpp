// The dock on the real panel (run under scripts/with-display): frames per
// second while a five-tile dock reveals itself, then, once it has settled,
// the dock timers still pending and the main thread's wakeups per second
// over 30 s (goal: none).
//
//   scripts/with-display build/default/bench/bench_dock_panel [SECONDS]

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/main_thread.h"
#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/controller/spawn.h"
#include "modules/preferences/preferences.h"
#include "modules/stash/manager.h"
#include "platform/linux/dock_ports.h"
#include "platform/linux/thread_spawner.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace nd = native_dock;

class Queue : public platform::MainQueue {
 public:
  void post(platform::Task task) override { framework::post(std::move(task)); }
  bool is_main_thread() const override { return framework::is_main_thread(); }
};

// GLib timeouts, counted while they are outstanding.
class CountingScheduler : public platform::Scheduler {
 public:
  void after(std::chrono::nanoseconds delay, platform::Task task) override {
    ++pending;
    inner_.after(delay, [this, task = std::move(task)] {
      --pending;
      task();
    });
  }
  int pending = 0;

 private:
  platform::linux::GlibScheduler inner_;
};

// The GTK panel with every painted frame's time noted.
class TimedPanel : public platform::linux::GtkPanel {
 public:
  TimedPanel() : GtkPanel([] { return true; }, [] { return std::optional<platform::AccentColour>(); }) {}
  bool create(DrawHandler draw) override {
    return GtkPanel::create([this, draw = std::move(draw)](const Blit& blit) {
      frames.push_back(Clock::now());
      draw(blit);
    });
  }
  void set_frame(const platform::ScreenRect& f) override {
    ++moves;
    GtkPanel::set_frame(f);
  }
  void request_draw() override {
    ++redraws;
    GtkPanel::request_draw();
  }
  std::vector<Clock::time_point> frames;
  int moves = 0, redraws = 0;
};

class NoHost : public platform::Host {
 public:
  void emit(const std::string&, nlohmann::ordered_json) override {}
};

std::atomic<long> g_wakeups{0};
GPollFunc g_inner_poll = nullptr;

gint counting_poll(GPollFD* fds, guint n, gint timeout) {
  gint r = g_inner_poll(fds, n, timeout);
  ++g_wakeups;
  return r;
}

void run_for(std::chrono::milliseconds d) {
  auto end = Clock::now() + d;
  while (Clock::now() < end) g_main_context_iteration(nullptr, FALSE) || (g_usleep(200), true);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bench_dock_panel: no display (run it under scripts/with-display)\n");
    return 2;
  }
  framework::set_main_thread();
  auto stash = std::make_shared<stash::StashManager>();
  std::vector<stash::StashItem> items;
  for (const char* name : {"photo.png", "report.pdf", "backup.zip", "main.cpp", "notes.txt"}) {
    stash::StashItem it;
    it.id = std::string("id-") + name;
    it.name = name;
    items.push_back(it);
  }
  stash->hydrate_from_manifest(items, false);
  auto prefs = std::make_shared<const preferences::Preferences>();
  auto scheduler = std::make_shared<CountingScheduler>();
  auto panel = std::make_shared<TimedPanel>();
  platform::Ports ports{std::make_shared<platform::linux::SteadyClock>(), scheduler, std::make_shared<Queue>(),
                        panel, std::make_shared<NoHost>(), std::make_shared<platform::Sentinel>(),
                        std::make_shared<platform::linux::ThreadSpawner>()};
  auto dock = nd::panel::spawn(stash, [prefs] { return prefs; }, ports);

  auto shown = Clock::now();
  dock.show_with_reason(nd::ShowReason::Manual, std::nullopt, -1, -1);
  run_for(std::chrono::milliseconds(1500));
  auto ms = [shown](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - shown).count(); };
  size_t in_reveal = 0;
  for (auto t : panel->frames) in_reveal += ms(t) <= 160.0;
  double last = panel->frames.empty() ? 0 : ms(panel->frames.back());
  std::printf("reveal: %zu frames in its 160 ms (%.1f fps)\n", in_reveal, in_reveal / 0.160);
  std::printf("until settled: %zu frames over %.0f ms (%.1f fps)\n", panel->frames.size(), last,
              last > 0 ? panel->frames.size() * 1000.0 / last : 0.0);
  std::printf("settled: %d dock timer(s) pending; the dock asked for %d moves and %d redraws\n", scheduler->pending,
              panel->moves, panel->redraws);

  g_inner_poll = g_main_context_get_poll_func(nullptr);
  g_main_context_set_poll_func(nullptr, counting_poll);
  size_t frames_before = panel->frames.size();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add_seconds(static_cast<guint>(seconds), [](gpointer l) {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  // The quitting timeout itself wakes the loop once.
  std::printf("settled for %d s: %.2f main-thread wakeups/s (%ld in all, 1 of them the end of the run), "
              "%zu frames drawn\n",
              seconds, (g_wakeups - 1) / double(seconds), g_wakeups.load(), panel->frames.size() - frames_before);
  return 0;
}
