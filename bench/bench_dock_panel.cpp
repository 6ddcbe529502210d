// The dock on the real panel (run under scripts/with-display): frames per
// second while a dock of TILES tiles (5 unless given) reveals itself, the
// main-thread time of each real draw, then, once it has settled, the dock
// timers still pending and the main thread's wakeups per second over
// SECONDS (30 unless given; goal: none).
//
//   scripts/with-display build/default/bench/bench_dock_panel [SECONDS] [TILES]

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// Hands dock tasks to the framework's own main-thread queue, so they run only while the main
// context is iterated, by run_for or by the main loop.
class Queue : public platform::MainQueue {
 public:
  void post(platform::Task task) override { framework::post(std::move(task)); }
  bool is_main_thread() const override { return framework::is_main_thread(); }
};

// GLib timeouts, counted while they are outstanding.
class CountingScheduler : public platform::Scheduler {
 public:
  // The count drops before the task runs, so a task that arms its successor goes 1, 0, 1 and a
  // repeating timer shows as one pending. The callback holds a bare pointer to this object, which
  // must outlive its timers.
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
  // Wraps the draw handler, and inside it the blit the handler is given, so one clock pair times
  // the whole draw and another only the panel's part. Each draw adds one entry to each of the
  // three vectors, so equal indexes mean the same draw.
  bool create(DrawHandler draw) override {
    return GtkPanel::create([this, draw = std::move(draw)](const Blit& blit) {
      auto start = Clock::now();
      frames.push_back(start);
      // Summed rather than assigned, so a draw that blits twice reports both, and one that never
      // blits reports 0.
      double blit_ms = 0;
      draw([&blit, &blit_ms](const platform::PixelFrame& f) {
        auto at = Clock::now();
        blit(f);
        blit_ms += std::chrono::duration<double, std::milli>(Clock::now() - at).count();
      });
      draw_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      panel_ms.push_back(blit_ms);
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
  // The main-thread time of each draw: the frame built, blitted, its shape set.
  std::vector<double> draw_ms;
  // The part of it the panel took: the pixels copied for X, the shape set.
  std::vector<double> panel_ms;
  // These count what the dock asks for, not what is painted: GTK can merge several requests into
  // one draw, so redraws may exceed the number of frames.
  int moves = 0, redraws = 0;
};

class NoHost : public platform::Host {
 public:
  void emit(const std::string&, nlohmann::ordered_json) override {}
};

std::atomic<long> g_wakeups{0};
// Must hold the context's previous poll function before counting_poll is installed, since
// counting_poll calls through it.
GPollFunc g_inner_poll = nullptr;

// Stands in for the main context's poll function. Each return counts as one wakeup, whether a
// descriptor became ready or the timeout ran out.
gint counting_poll(GPollFD* fds, guint n, gint timeout) {
  gint r = g_inner_poll(fds, n, timeout);
  ++g_wakeups;
  return r;
}

// Iterates the main context without blocking and sleeps 200 microseconds when nothing was
// dispatched. That constant polling suits letting an animation play but would swamp a wakeup
// count, so the idle measurement uses a real main loop instead.
void run_for(std::chrono::milliseconds d) {
  auto end = Clock::now() + d;
  while (Clock::now() < end) g_main_context_iteration(nullptr, FALSE) || (g_usleep(200), true);
}

// The floor: a plain GTK pop-up of the dock's size, redrawn from a surface
// painted once at the dock's tick period, for as long as the dock took to
// settle. Its frames are what the machine gives any such window.
constexpr guint kTickMs = 33;  // the dock's tick period

// The user data of both floor callbacks. It lives on run_floor's stack, so the timer and the
// window must be gone before that function returns.
struct Floor {
  cairo_surface_t* picture = nullptr;
  GtkWidget* window = nullptr;
  std::vector<Clock::time_point> frames;
  Clock::time_point shown;
  double for_ms = 0;
};

// The source operator replaces the window's pixels instead of blending onto them, so the
// translucent picture does not grow denser with each redraw. Returning TRUE keeps GTK from running
// further draw handlers.
gboolean floor_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* f = static_cast<Floor*>(data);
  f->frames.push_back(Clock::now());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, f->picture, 0, 0);
  cairo_paint(cr);
  return TRUE;
}

// Queues a redraw per tick and removes itself on the first tick past for_ms; the draw itself comes
// later, from the main loop.
gboolean floor_tick(gpointer data) {
  auto* f = static_cast<Floor*>(data);
  if (std::chrono::duration<double, std::milli>(Clock::now() - f->shown).count() > f->for_ms) return G_SOURCE_REMOVE;
  gtk_widget_queue_draw(f->window);
  return G_SOURCE_CONTINUE;
}

void run_floor(const platform::ScreenRect& frame, double for_ms) {
  Floor f;
  // A cairo image surface and a GTK window both need a real size, so an empty frame becomes 1 x 1.
  const int w = std::max(1, static_cast<int>(frame.width)), h = std::max(1, static_cast<int>(frame.height));
  f.picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(f.picture);
  cairo_set_source_rgba(cr, 0.9, 0.9, 0.92, 0.85);
  cairo_paint(cr);
  cairo_destroy(cr);
  f.window = gtk_window_new(GTK_WINDOW_POPUP);
  // The visual has to be chosen before the window is realized. On a screen without an alpha visual
  // the call gives null and the window keeps its default one.
  if (GdkVisual* v = gdk_screen_get_rgba_visual(gtk_widget_get_screen(f.window))) gtk_widget_set_visual(f.window, v);
  gtk_widget_set_app_paintable(f.window, TRUE);
  gtk_window_set_default_size(GTK_WINDOW(f.window), w, h);
  gtk_window_move(GTK_WINDOW(f.window), static_cast<int>(frame.x), static_cast<int>(frame.y));
  g_signal_connect(f.window, "draw", G_CALLBACK(floor_draw), &f);
  f.for_ms = for_ms;
  f.shown = Clock::now();
  gtk_widget_show(f.window);
  g_timeout_add(kTickMs, floor_tick, &f);
  // The extra 300 ms lets the timer reach the tick on which it removes itself: with for_ms at 400,
  // that comes near 429 ms and the run lasts until 700.
  run_for(std::chrono::milliseconds(static_cast<int>(for_ms) + 300));
  // If the timer is still there it would go on using f after this function returns. If it has
  // already removed itself, this finds nothing and does no harm.
  g_source_remove_by_user_data(&f);
  auto ms = [&f](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - f.shown).count(); };
  size_t in_reveal = 0;
  // Adds 1 for each frame within the first 160 ms. A draw at the start and ticks at 33, 66, 99 and
  // 132 ms make 5 frames, printed as 5 / 0.160 = 31.3 fps.
  for (auto t : f.frames) in_reveal += ms(t) <= 160.0;
  double last = f.frames.empty() ? 0 : ms(f.frames.back());
  std::printf("floor (a GTK pop-up of %d x %d): %zu frames in 160 ms (%.1f fps); %zu frames over %.0f ms (%.1f fps)\n",
              w, h, in_reveal, in_reveal / 0.160, f.frames.size(), last,
              last > 0 ? f.frames.size() * 1000.0 / last : 0.0);
  // The window goes first because its draw handler paints from the picture.
  gtk_widget_destroy(f.window);
  cairo_surface_destroy(f.picture);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  // Text that is not a number reads as 0 and becomes one tile.
  int tiles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bench_dock_panel: no display (run it under scripts/with-display)\n");
    return 2;
  }
  // Comes before the stash, the dock and their queue are made, so that main-thread checks during
  // their setup have a thread to compare with.
  framework::set_main_thread();
  auto stash = std::make_shared<stash::StashManager>();
  std::vector<stash::StashItem> items;
  const char* names[] = {"photo.png", "report.pdf", "backup.zip", "main.cpp", "notes.txt"};
  for (int i = 0; i < tiles; ++i) {
    stash::StashItem it;
    // Keeps names, and the ids made from them, unique past five tiles: tile 7 has 7 / 5 = 1 and 7
    // % 5 = 2 and becomes "1-backup.zip".
    it.name = (i < 5 ? "" : std::to_string(i / 5) + "-") + names[i % 5];
    it.id = "id-" + it.name;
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

  // Takes its list by value, so sorting leaves the panel's lists in draw order. With an even count
  // the median is the upper of the two middle values.
  auto report = [tiles](const char* what, std::vector<double> d) {
    if (d.empty()) return;
    std::sort(d.begin(), d.end());
    double sum = 0;
    for (double v : d) sum += v;
    std::printf("%s, %d tiles: median %.2f ms, mean %.2f ms, max %.2f ms over %zu draws\n", what, tiles,
                d[d.size() / 2], sum / d.size(), d.back(), d.size());
  };
  // One show, from the dock's request until its last frame.
  auto measure_show = [&](const char* label) {
    // Everything recorded is reset before the show is requested, so the figures of one show hold
    // nothing from an earlier one or from the idle run.
    panel->frames.clear();
    panel->draw_ms.clear();
    panel->panel_ms.clear();
    panel->moves = panel->redraws = 0;
    auto shown = Clock::now();
    dock.show_with_reason(nd::ShowReason::Manual, std::nullopt, -1, -1);
    // The wait is fixed, not tied to the animation: a frame painted later than this is missing
    // from the figures, and any painted within it moves the "settled" time.
    run_for(std::chrono::milliseconds(1500));
    auto ms = [shown](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - shown).count(); };
    size_t in_reveal = 0;
    for (auto t : panel->frames) in_reveal += ms(t) <= 160.0;
    // With no frame painted this stays 0, which the rate below tests before dividing.
    double last = panel->frames.empty() ? 0 : ms(panel->frames.back());
    std::printf("%s\nreveal: %zu frames in its 160 ms (%.1f fps)\n", label, in_reveal, in_reveal / 0.160);
    std::printf("until settled: %zu frames over %.0f ms (%.1f fps)\n", panel->frames.size(), last,
                last > 0 ? panel->frames.size() * 1000.0 / last : 0.0);
    std::printf("settled: %d dock timer(s) pending; the dock asked for %d moves and %d redraws\n",
                scheduler->pending, panel->moves, panel->redraws);
    report("real draw (main thread)", panel->draw_ms);
    report("of it the panel's blit", panel->panel_ms);
    return last;
  };
  const double last = measure_show("first show (the tiles grow in):");

  // Installed only after the first show has settled, so the busy polling of run_for is not
  // counted. From here 31 wakeups in 30 s would print as (31 - 1) / 30 = 1.00 per second.
  g_inner_poll = g_main_context_get_poll_func(nullptr);
  g_main_context_set_poll_func(nullptr, counting_poll);
  size_t frames_before = panel->frames.size();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add_seconds(static_cast<guint>(seconds), [](gpointer l) {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  // Blocks in poll until a source is due or ready, so a dock with no timers left lets the thread
  // sleep through the whole period.
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  // Puts the old function back, so the hide and the second show run uncounted.
  g_main_context_set_poll_func(nullptr, g_inner_poll);
  // The quitting timeout itself wakes the loop once.
  std::printf("settled for %d s: %.2f main-thread wakeups/s (%ld in all, 1 of them the end of the run), "
              "%zu frames drawn\n",
              seconds, (g_wakeups - 1) / double(seconds), g_wakeups.load(), panel->frames.size() - frames_before);
  // The second show needs a hidden dock to start from, so the hide gets a second to play out
  // first.
  dock.post_hide();
  run_for(std::chrono::milliseconds(1000));
  measure_show("second show (the tiles already in):");
  // Uses the settling time of the first show, so the pop-up redraws for as long as the tiles took
  // to grow in.
  run_floor(panel->frame(), last);
  return 0;
}
