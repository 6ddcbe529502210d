// The dock's worst-case frame: 20 magnified tiles (thumbnails among them),
// the item menu open, the details tooltip, mid-reveal; painted by
// render::build_frame on one core, frame pixmaps recycled as the view does.
// Goal: 2 ms a frame, also with the quick-look preview tooltip over an
// image whose 512-pixel picture is cached. Also the measurement pass alone,
// and the time from the first hover frame to the frame that shows the
// preview, for a 24-megapixel JPEG and a 20-page PDF, on real worker threads.
// And the main thread's tick (animation step, measure, placement) and the
// tick with its draw, on fake ports, for a stash of 20 and of 10,000 items
// (goal: 1 ms a tick whatever the stash size).

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include "common/base64.h"
#include "media/vips.h"
#include "modules/native_dock/controller/main_dock.h"
#include "modules/native_dock/panel/main_dock_state.h"
#include "modules/native_dock/controller/spawn.h"
#include "modules/native_dock/render/frame.h"
#include "modules/native_dock/render/text.h"
#include "modules/native_dock/theme/palette.h"
#include "modules/native_dock/thumbnails/previews.h"
#include "platform/fake/dock_ports.h"
#include "platform/linux/thread_spawner.h"

// Every allocation of the program, counted for the tick's figure (the
// replaced operators pair malloc with free, which GCC cannot see).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
std::atomic<uint64_t> g_allocations{0};

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace std::chrono_literals;
namespace r = native_dock::render;
namespace t = native_dock::thumbnails;
using native_dock::Instant;

std::string png_preview(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.9, 0.4, 0.2);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.2, 0.3, 0.8);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      s,
      [](void* c, const unsigned char* d, unsigned int n) {
        static_cast<std::string*>(c)->append(reinterpret_cast<const char*>(d), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(s);
  return "data:image/png;base64," + common::base64_encode(png);
}

struct WorstCase {
  std::shared_ptr<r::Font> font = r::find_dock_font();
  r::StaticPixmapCache cache;
  std::shared_ptr<t::ThumbnailCache> thumbs;
  native_dock::animation::AnimationState anim;
  r::FrameInput in;
  Instant now = Instant{} + 100s;

  explicit WorstCase(std::shared_ptr<platform::Spawner> spawner = nullptr)
      : thumbs(std::make_shared<t::ThumbnailCache>(t::PreviewPorts{nullptr, std::move(spawner), nullptr, nullptr})) {
    const char* names[] = {"photo.png", "clip.mov", "song.mp3", "backup.zip", "report.pdf",
                           "letter.docx", "budget.xlsx", "deck.pptx", "notes.txt", "main.cpp"};
    std::string preview = png_preview(256, 171);
    auto items = std::make_shared<std::vector<stash::StashItem>>();
    for (int i = 0; i < 20; ++i) {
      stash::StashItem it;
      it.id = "item-" + std::to_string(i);
      it.name = std::to_string(i) + "-a-rather-long-file-name-" + names[i % 10];
      it.size_bytes = 123456u * (i + 1);
      it.selected = i % 4 == 0;
      if (i % 10 == 0) {
        it.kind = stash::StashItemKind::Image;
        it.preview = preview;
      }
      items->push_back(it);
    }
    // Magnified around tile 9, as hover leaves the records.
    auto sizes = r::compute_sizes(20, true, 42, 42 + 9 * 60 + 26);
    for (int i = 0; i < 20; ++i) {
      auto rec = native_dock::animation::ItemAnim::settled();
      rec.size = rec.target_size = sizes[i];
      rec.hover_amount = i == 9 ? 1.0f : 0.0f;
      anim.items[(*items)[i].id] = rec;
      anim.added_at[(*items)[i].id] = now - 1s;
    }
    anim.phase = native_dock::animation::RevealPhase::Revealing;
    anim.reveal_from = 0;
    anim.reveal_started_at = now - 60ms;
    anim.show_pulse_at = now - 100ms;
    anim.menu_progress = 1;
    anim.tooltip_item = 9;
    anim.tooltip_alpha = 1;
    anim.top_area_height = anim.top_area_target = 48;
    in.items = items;
    in.hovered_tile = 9;
    in.hovered_menu_row = 2;
    in.menu = r::OpenMenu::item(9);
    in.menu_labels = {"Open", "Convert", "Extract", "Move Left", "Move Right", "Duplicate", "Release",
                      "Delete File", "More\u2026"};
    in.converting = {"item-3"};
    in.thumbnails = thumbs.get();
    in.cache = &cache;
    in.anim = &anim;
    in.pending_adds = 0;
    in.font = font.get();
    in.palette = native_dock::theme::resolve(preferences::ThemeMode::Dark, true, native_dock::theme::kDefaultAccent,
                                             std::nullopt, 0.94f, 0.18f);
    in.pointer_x = 42 + 9 * 60 + 26;
    in.quicklook_held = true;
    in.now = now;
  }

  // The tooltip of tile 9 in preview mode over this item.
  void preview(stash::StashItem item) {
    auto items = std::make_shared<std::vector<stash::StashItem>>(*in.items);
    anim.items[item.id] = anim.items[(*items)[9].id];
    (*items)[9] = std::move(item);
    in.items = items;
    anim.top_area_height = anim.top_area_target = 168;
  }
};

// The benchmark's files, removed at exit.
std::filesystem::path bench_dir() {
  static struct Dir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("pebblecove-bench-dock-" + std::to_string(getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } dir;
  return dir.path;
}

// 6000 x 4000 with structure, at JPEG quality 90.
std::string jpeg_24mp() {
  auto path = bench_dir() / "large.jpg";
  if (!std::filesystem::exists(path)) {
    media::ensure_vips();
    vips::VImage x = vips::VImage::xyz(6000, 4000);
    vips::VImage band = (x.extract_band(0) * 0.04 + x.extract_band(1) * 0.06).sin() * 120 + 128;
    vips::VImage rgb = vips::VImage::bandjoin({band, band * 0.5 + 40, 255 - band}).cast(VIPS_FORMAT_UCHAR);
    rgb = rgb.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    rgb.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 90));
  }
  return path.string();
}

std::string pdf_20_pages() {
  auto path = bench_dir() / "report.pdf";
  if (!std::filesystem::exists(path)) {
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, "sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    for (int page = 0; page < 20; ++page) {
      cairo_set_source_rgb(cr, 0.2, 0.3, 0.7);
      cairo_rectangle(cr, 40, 40, 515, 90);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      for (int line = 0; line < 50; ++line) {
        cairo_move_to(cr, 50, 170 + 13 * line);
        cairo_show_text(cr, "Quarterly figures, as discussed with the committee, line after line of prose.");
      }
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  return path.string();
}

stash::StashItem staged(const std::string& id, const std::string& name, const std::string& path, bool image) {
  stash::StashItem it;
  it.id = id;
  it.name = name;
  it.size_bytes = std::filesystem::file_size(path);
  it.staged_path = path;
  if (image) {
    it.kind = stash::StashItemKind::Image;
  } else {
    it.preview = "Quarterly report\nFigures as discussed";  // a document previews only with one
  }
  return it;
}

void BM_WorstCaseFrame(benchmark::State& state) {
  WorstCase w;
  for (auto _ : state) {
    auto out = r::build_frame(w.in);
    if (!out.pixmap) {
      state.SkipWithError("no pixmap");
      break;
    }
    w.in.frame_counter += 1;
    w.cache.give_back(std::move(*out.pixmap));
  }
}
BENCHMARK(BM_WorstCaseFrame)->Unit(benchmark::kMillisecond);

// The same frame once the reveal has finished: no composite pass.
void BM_WorstCaseFrameSettled(benchmark::State& state) {
  WorstCase w;
  w.anim.set_shown();
  for (auto _ : state) {
    auto out = r::build_frame(w.in);
    w.in.frame_counter += 1;
    if (out.pixmap) w.cache.give_back(std::move(*out.pixmap));
  }
}
BENCHMARK(BM_WorstCaseFrameSettled)->Unit(benchmark::kMillisecond);

// The same frame while the pointer moves: every frame the magnification
// follows it to the next tile and back, so the tiles' sizes and places
// change and their pictures from the last frame do not serve.
void BM_WorstCaseFrameMagnifying(benchmark::State& state) {
  WorstCase w;
  native_dock::animation::AnimationState other = w.anim;
  auto sizes = r::compute_sizes(20, true, 42, 42 + 10 * 60 + 26);
  for (int i = 0; i < 20; ++i) {
    auto& rec = other.items[(*w.in.items)[i].id];
    rec.size = rec.target_size = sizes[i];
    rec.hover_amount = i == 10 ? 1.0f : 0.0f;
  }
  other.tooltip_item = 10;
  const native_dock::animation::AnimationState* states[2] = {&w.anim, &other};
  for (auto _ : state) {
    const size_t k = w.in.frame_counter % 2;
    w.in.anim = states[k];
    w.in.hovered_tile = 9 + k;
    w.in.pointer_x = 42 + static_cast<float>(9 + k) * 60 + 26;
    auto out = r::build_frame(w.in);
    w.in.frame_counter += 1;
    if (out.pixmap) w.cache.give_back(std::move(*out.pixmap));
  }
}
BENCHMARK(BM_WorstCaseFrameMagnifying)->Unit(benchmark::kMillisecond);

// The first show's frames: every tile grows in, so each frame paints every
// tile at a new size and strength.
void BM_GrowInFrame(benchmark::State& state) {
  WorstCase w;
  w.in.menu = r::OpenMenu::closed();
  w.in.hovered_tile = std::nullopt;
  w.anim.tooltip_item = std::nullopt;
  int step = 0;
  for (auto _ : state) {
    const float appear = 0.1f + 0.05f * static_cast<float>(step++ % 18);
    for (auto& [id, rec] : w.anim.items) {
      rec.appear = appear;
      rec.size = rec.target_size = 52;
      rec.hover_amount = 0;
    }
    auto out = r::build_frame(w.in);
    w.in.frame_counter += 1;
    if (out.pixmap) w.cache.give_back(std::move(*out.pixmap));
  }
}
BENCHMARK(BM_GrowInFrame)->Unit(benchmark::kMillisecond);

void BM_MeasureFrame(benchmark::State& state) {
  WorstCase w;
  w.in.skip_reveal = true;
  for (auto _ : state) benchmark::DoNotOptimize(r::measure_frame(w.in));
}
BENCHMARK(BM_MeasureFrame)->Unit(benchmark::kMicrosecond);

void BM_WorstCaseFrameWithPreview(benchmark::State& state) {
  auto spawner = std::make_shared<platform::fake::FakeSpawner>();
  WorstCase w(spawner);
  w.preview(staged("hovered", "large.jpg", jpeg_24mp(), true));
  r::build_frame(w.in);
  while (spawner->run_next()) {
  }
  if (w.thumbs->preview_state(t::PreviewKind::Highres, "hovered") != t::PreviewState::Cached) {
    state.SkipWithError("no picture");
    return;
  }
  for (auto _ : state) {
    auto out = r::build_frame(w.in);
    w.in.frame_counter += 1;
    if (out.pixmap) w.cache.give_back(std::move(*out.pixmap));
  }
}
BENCHMARK(BM_WorstCaseFrameWithPreview)->Unit(benchmark::kMillisecond);

// From the first frame of the hover (which starts the worker and shows the
// fallback) to the redraw's frame with the picture; a new cache each time.
void hover_to_preview(benchmark::State& state, const std::string& name, const std::string& path, bool image) {
  auto spawner = std::make_shared<platform::linux::ThreadSpawner>();
  for (auto _ : state) {
    WorstCase w(spawner);
    w.preview(staged("hovered", name, path, image));
    std::mutex mu;
    std::condition_variable cv;
    bool redrawn = false;
    w.thumbs->set_redraw([&] {
      std::lock_guard lock(mu);
      redrawn = true;
      cv.notify_one();
    });
    r::build_frame(w.in);
    {
      std::unique_lock lock(mu);
      if (!cv.wait_for(lock, 30s, [&] { return redrawn; })) {
        state.SkipWithError("no redraw");
        break;
      }
    }
    r::build_frame(w.in);
    const auto kind = image ? t::PreviewKind::Highres : t::PreviewKind::Native;
    if (w.thumbs->preview_state(kind, "hovered") != t::PreviewState::Cached) {
      state.SkipWithError("no picture");
      break;
    }
    // The worker gives its slot back just after the redraw.
    state.PauseTiming();
    while (t::ACTIVE_PREVIEW_WORKERS.load() != 0) std::this_thread::sleep_for(100us);
    state.ResumeTiming();
  }
}

void BM_HoverToPreviewJpeg24Mp(benchmark::State& state) { hover_to_preview(state, "large.jpg", jpeg_24mp(), true); }
BENCHMARK(BM_HoverToPreviewJpeg24Mp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_HoverToPreviewPdf20Pages(benchmark::State& state) {
  hover_to_preview(state, "report.pdf", pdf_20_pages(), false);
}
BENCHMARK(BM_HoverToPreviewPdf20Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A shown dock on fake ports over a stash of n items, the pointer resting
// on the tenth tile so the magnification and the tooltip are up.
struct TickedDock {
  platform::fake::FakeDockPorts fakes;
  std::shared_ptr<stash::StashManager> stash = std::make_shared<stash::StashManager>();
  std::shared_ptr<preferences::Preferences> prefs = std::make_shared<preferences::Preferences>();
  std::optional<native_dock::DockController> dock;

  explicit TickedDock(size_t n) {
    native_dock::reset_main_dock_for_tests();
    std::vector<stash::StashItem> items;
    items.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      stash::StashItem it;
      it.id = "item-" + std::to_string(i) + "-0000-0000-0000-000000000000";
      it.name = "file-" + std::to_string(i) + ".txt";
      it.size_bytes = 1000 + i;
      items.push_back(std::move(it));
    }
    stash->hydrate_from_manifest(std::move(items), false);
    fakes.panel->place({100, 500, 1400, 220});
    dock.emplace(native_dock::panel::spawn(
        stash, [this] { return std::shared_ptr<const preferences::Preferences>(prefs); }, fakes.ports()));
    dock->show_with_reason(native_dock::ShowReason::Manual, std::nullopt, 700, 600);
    fakes.panel->display();
    fakes.panel->events->on_enter(42 + 9 * 60 + 26, 138);
    fakes.panel->display();
  }
  ~TickedDock() { native_dock::reset_main_dock_for_tests(); }

  void tick() {
    fakes.clock->advance(16ms);
    native_dock::with_dock_state([](native_dock::MainDockState& d) { d.anim_tick(); });
  }
};

void BM_DockTick(benchmark::State& state) {
  TickedDock d(static_cast<size_t>(state.range(0)));
  d.tick();
  uint64_t before = g_allocations.load();
  for (auto _ : state) d.tick();
  state.counters["allocs/tick"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DockTick)->Arg(20)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_DockTickAndDraw(benchmark::State& state) {
  TickedDock d(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    d.tick();
    d.fakes.panel->request_draw();
    d.fakes.panel->display();
  }
}
BENCHMARK(BM_DockTickAndDraw)->Arg(20)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
