#pragma once
// What one frame is measured and painted from, the slot model, the hover
// magnification with its one-entry cache, and the canvas size.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modules/native_dock/animation/animation_state.h"
#include "modules/native_dock/render/hit_rect.h"
#include "modules/native_dock/render/pixmap.h"
#include "modules/native_dock/render/text.h"
#include "modules/native_dock/theme/palette.h"
#include "modules/native_dock/thumbnails/thumbnail_cache.h"
#include "modules/native_dock/time.h"
#include "modules/stash/manager.h"

namespace native_dock::render {

inline constexpr float kTile = 52.0f;
inline constexpr float kGap = 8.0f;
inline constexpr float kBarHeight = 80.0f;
inline constexpr float kMargin = 28.0f;
inline constexpr float kFirstTileX = 42.0f;
inline constexpr uint32_t kPeekWidth = 152;
inline constexpr uint32_t kPeekHeight = 58;
inline constexpr uint32_t kMaxSlotLimit = 20;
// Hundreds of pending adds would outgrow any canvas: frames show at most
// this many placeholders (the real count still keeps the dock busy).
inline constexpr uint32_t kMaxPendingSlots = 20;

// The key of the sizes cache; floats compared bit for bit.
struct SizesKey {
  size_t slots = 0;
  uint32_t first_x_bits = 0;
  uint32_t pointer_x_bits = 0;
  bool pointer_present = false;
  friend bool operator==(const SizesKey&, const SizesKey&) = default;
};

// One item tile as last painted (its shadows, background, icon and
// selection outline) on a small transparent pixmap, and what it was
// painted from: the floats as bit patterns, the thumbnail it showed, the
// palette.
struct TilePicture {
  std::array<uint32_t, 10> key{};
  SharedPixmap thumbnail;
  theme::DockPalette palette;
  int32_t x = 0, y = 0;  // the pixmap's top-left on the canvas
  std::optional<Pixmap> pixmap;
};

// Shared by measuring, painting and the animation step; every use takes
// the mutex on its own and never across another lock's acquisition.
struct StaticPixmapCache {
  std::mutex mu;
  std::vector<Pixmap> pool;  // spares of the last canvas size, at most 2
  std::optional<Pixmap> shadow_layer;
  uint32_t shadow_width = 0;
  std::array<uint8_t, 4> shadow_color{};
  // The shadow layer painted at a narrow width in that colour: wider
  // layers are its two ends with its straight middle repeated between.
  std::optional<Pixmap> shadow_ends;
  std::array<uint8_t, 4> shadow_ends_color{};
  // The bar with its shadow as last painted, and what from (bit patterns of
  // its width and of the fractions of its place, its colours, the shadow
  // layer's width).
  std::optional<Pixmap> bar_picture;
  std::array<uint32_t, 8> bar_key{};
  std::vector<float> sizes;
  std::optional<SizesKey> sizes_key;
  // The tooltip's preview picture as last drawn (filtered and rounded off),
  // for its source and placement (bit patterns of the values that place it).
  SharedPixmap preview_source;
  std::array<uint32_t, 11> preview_key{};
  std::optional<Pixmap> preview_drawn;
  // The item tiles of the last full frame, by item id (nothing else kept).
  std::unordered_map<std::string, TilePicture> tiles;

  // A cleared pooled pixmap of exactly this size, else a new one (the pool
  // is emptied when its size does not match).
  std::optional<Pixmap> take(uint32_t width, uint32_t height);
  // Back to the pool while it holds fewer than 2.
  void give_back(Pixmap pixmap);
};

struct FrameInput {
  std::optional<size_t> hovered_tile;
  std::optional<size_t> hovered_menu_row;
  OpenMenu menu;
  Instant now{};
  stash::StashManager::Snapshot items;
  std::vector<std::string> menu_labels;
  std::unordered_set<std::string> converting;
  thumbnails::ThumbnailCache* thumbnails = nullptr;
  StaticPixmapCache* cache = nullptr;
  const animation::AnimationState* anim = nullptr;
  uint32_t pending_adds = 0;
  uint32_t slot_limit = kMaxSlotLimit;
  const Font* font = nullptr;
  theme::DockPalette palette;
  float pointer_x = -9999.0f;
  uint32_t frame_counter = 0;
  bool overflow_hovered = false;
  bool quicklook_held = false;
  bool reduced_motion = false;
  bool peek = false;
  bool skip_reveal = false;
  // Measure as a reveal leaves the frame: every tile grown in, at its
  // size without magnification, the top area at its target height but no
  // taller than its line.
  bool settled = false;
  // The canvas is at least this large, the bar centred at its bottom: the
  // panel keeps its size while a reveal animates inside it.
  float min_width = 0.0f, min_height = 0.0f;

  size_t item_count() const { return items ? items->size() : 0; }
};

struct SlotModel {
  size_t visible = 0;    // item tiles V
  bool overflow = false;  // n > L
  uint32_t pending = 0;  // placeholders P (at most kMaxPendingSlots)
  size_t slots = 0;      // S
};

// L clamped to 1..20 (0 counts as 1).
uint32_t clamp_slot_limit(uint32_t limit);
SlotModel slot_model(size_t items, uint32_t slot_limit, uint32_t pending_adds);

// The widest a canvas of S slots gets: 60 S + 120 with every tile at 52,
// plus what the magnification around the pointer adds (at most this).
inline constexpr float kMagnifyHeadroom = 40.0f;
// Room the panel keeps free at each end of the work area.
inline constexpr float kScreenMargin = 24.0f;

// The slot limit and placeholder count a frame uses so that its canvas,
// magnified, stays within max_width (none: no bound): fewer item tiles
// and placeholders, the overflow tile counting the rest. At least one
// slot is always shown.
struct SlotFit {
  uint32_t slot_limit = kMaxSlotLimit;
  uint32_t pending = 0;
  friend bool operator==(const SlotFit&, const SlotFit&) = default;
};
SlotFit fit_slots(size_t items, uint32_t slot_limit, uint32_t pending_adds, std::optional<float> max_width);

// Five passes of the Gaussian bump around the pointer; all 52 without it.
std::vector<float> compute_sizes(size_t slots, bool pointer_present, float first_x, float pointer_x);
// compute_sizes through the cache's single entry.
std::vector<float> compute_sizes_cached(StaticPixmapCache& cache, size_t slots, bool pointer_present, float first_x,
                                        float pointer_x);
// The same into `out`, its room reused.
void compute_sizes_cached(StaticPixmapCache& cache, size_t slots, bool pointer_present, float first_x, float pointer_x,
                          std::vector<float>& out);
// The drawn size of every slot: items by their appear and exit records.
std::vector<float> resolve_animated_sizes(const std::vector<float>& targets,
                                          const std::vector<stash::StashItem>& items, size_t visible, bool overflow,
                                          uint32_t pending, const animation::AnimationState& anim, bool reduced_motion);
void resolve_animated_sizes(const std::vector<float>& targets, const std::vector<stash::StashItem>& items,
                            size_t visible, bool overflow, uint32_t pending, const animation::AnimationState& anim,
                            bool reduced_motion, std::vector<float>& out);

struct CanvasSize {
  uint32_t width = 0, height = 0;
  friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};

CanvasSize measure_frame(const FrameInput& input);

// f32 to u32 toward zero; negative and NaN 0, beyond the range the largest.
uint32_t to_u32_saturating(float v);

}  // namespace native_dock::render
