#include "modules/theme_icon/apply.h"

#include <gtk/gtk.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/thread.h"
#include "modules/theme_icon/assets.h"
#include "modules/theme_icon/images.h"

namespace theme_icon {

namespace {

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// The application icon at every window-icon size, rasterised once, by
// whichever thread first needs it; kept for the life of the process. Empty
// when the drawing fails.
const std::vector<IconBitmap>& app_icons() {
  struct Once {
    std::once_flag flag;
    std::vector<IconBitmap> images;
  };
  static Once& icon = *new Once;
  std::call_once(icon.flag, [] {
    for (uint32_t side : kWindowIconSizes) {
      auto image = rasterise_svg(APP_ICON_SVG, side);
      if (!image) {
        icon.images.clear();
        return;
      }
      icon.images.push_back(std::move(*image));
    }
  });
  return icon.images;
}

// A new list of pixbufs for GTK, null when a bitmap does not match its size.
GList* to_pixbuf_list(const std::vector<IconBitmap>& images) {
  GList* list = nullptr;
  for (const auto& image : images) {
    GdkPixbuf* pb = to_pixbuf(image);
    if (!pb) {
      g_list_free_full(list, g_object_unref);
      return nullptr;
    }
    list = g_list_append(list, pb);
  }
  return list;
}

// Set once prepare_app_icon has started the drawing, and once it is done.
std::atomic<bool> icon_started{false};
std::atomic<bool> icon_done{false};

// An apply() that came while the icon was still being drawn: main thread
// only, applied once the drawing thread is done.
struct PendingApply {
  PendingApply() { g_weak_ref_init(&window, nullptr); }
  bool asked = false;
  GWeakRef window;
};

PendingApply& pending_apply() {
  static PendingApply& pending = *new PendingApply;
  return pending;
}

gboolean apply_pending(gpointer) {
  PendingApply& pending = pending_apply();
  if (!pending.asked) return G_SOURCE_REMOVE;
  pending.asked = false;
  auto* window = static_cast<GtkWindow*>(g_weak_ref_get(&pending.window));
  g_weak_ref_set(&pending.window, nullptr);
  apply(window, false);
  if (window) g_object_unref(window);
  return G_SOURCE_REMOVE;
}

}  // namespace

void prepare_app_icon() {
  static std::once_flag started;
  std::call_once(started, [] {
    icon_started = true;
    common::spawn_thread(kIconThreadName, [] {
      (void)app_icons();
      icon_done = true;
      g_idle_add(apply_pending, nullptr);
    });
  });
}

void apply(GtkWindow* main_window, bool /*use_light_icon*/) {
  // Waiting for the drawing would hold the main loop (and the start of the
  // web process) back by about 60 ms at start-up: the icons follow instead.
  if (icon_started && !icon_done) {
    PendingApply& pending = pending_apply();
    pending.asked = true;
    g_weak_ref_set(&pending.window, main_window);
    return;
  }
  const auto& icons = app_icons();
  if (icons.empty()) return;
  GList* list = to_pixbuf_list(icons);
  if (!list) {
    common::log::warn(kLogTarget, "theme_icon: window.set_icon failed: {}", "the icon image's buffer does not match its size");
    return;
  }
  if (main_window) gtk_window_set_icon_list(main_window, list);
  // Every other window, and what task bars show for the program.
  gtk_window_set_default_icon_list(list);
  g_list_free_full(list, g_object_unref);
}

void apply_dock_icon_rgba(std::span<const uint8_t> pixels, uint32_t width, uint32_t height) {
  if (!on_main_thread()) return;
  if (pixels.size() != size_t{width} * height * 4) {
    common::log::warn(kLogTarget, "theme_icon: dock-icon RGBA buffer size mismatch ({}x{}, {} bytes)", width, height,
              pixels.size());
    return;
  }
  IconBitmap b{std::vector<uint8_t>(pixels.begin(), pixels.end()), width, height, true};
  GdkPixbuf* pb = to_pixbuf(b);
  if (!pb) {
    common::log::warn(kLogTarget, "theme_icon: GdkPixbuf alloc failed");
    return;
  }
  gtk_window_set_default_icon(pb);
  g_object_unref(pb);
}

}  // namespace theme_icon
