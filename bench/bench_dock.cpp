// The dock's worst-case frame: 20 magnified tiles (thumbnails among them),
// the item menu open, the details tooltip, mid-reveal; painted by
// render::build_frame on one core, frame pixmaps recycled as the view does.
// Goal: 2 ms a frame. Also the measurement pass alone.

#include <cairo.h>

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/base64.h"
#include "modules/native_dock/render/frame.h"
#include "modules/native_dock/render/text.h"
#include "modules/native_dock/theme/palette.h"

namespace {

using namespace std::chrono_literals;
namespace r = native_dock::render;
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
  native_dock::thumbnails::ThumbnailCache thumbs;
  native_dock::animation::AnimationState anim;
  r::FrameInput in;
  Instant now = Instant{} + 100s;

  WorstCase() {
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
    in.thumbnails = &thumbs;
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
};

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

void BM_MeasureFrame(benchmark::State& state) {
  WorstCase w;
  w.in.skip_reveal = true;
  for (auto _ : state) benchmark::DoNotOptimize(r::measure_frame(w.in));
}
BENCHMARK(BM_MeasureFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
