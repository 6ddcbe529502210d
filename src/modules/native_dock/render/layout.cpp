/*
 * Works out the dock's geometry before anything is painted: how many slots there are, how wide
 * each tile is and how large the canvas must be. Item counts become a slot model, pointer
 * magnification gives target sizes, and the appear and exit animations then scale the item tiles.
 * The measuring pass repeats the frame builder's arithmetic, so a change to a margin or gap has to
 * be made in both. The pixmap pool and the last computed sizes live in a cache guarded by its
 * mutex.
 */
#include "modules/native_dock/render/layout.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace native_dock::render {

// Reuses a pooled pixmap only at exactly this size, and clears it because it still holds an old
// frame. On a miss the whole pool is dropped, as the canvas size has changed, and the new pixmap
// is created after the lock is released.
std::optional<Pixmap> StaticPixmapCache::take(uint32_t width, uint32_t height) {
  {
    std::lock_guard lock(mu);
    for (auto it = pool.begin(); it != pool.end(); ++it) {
      if (it->width() == width && it->height() == height) {
        Pixmap pm = std::move(*it);
        pool.erase(it);
        pm.clear();
        return pm;
      }
    }
    pool.clear();
  }
  return Pixmap::create(width, height);
}

void StaticPixmapCache::give_back(Pixmap pixmap) {
  std::lock_guard lock(mu);
  // A pixmap beyond the second is simply destroyed on return.
  if (pool.size() < 2) pool.push_back(std::move(pixmap));
}

uint32_t clamp_slot_limit(uint32_t limit) { return std::clamp<uint32_t>(limit, 1, kMaxSlotLimit); }

// On overflow one slot goes to the overflow tile: 10 items at a limit of 8 give 7 visible plus 1.
// At a limit of 1, several items leave only the overflow tile.
SlotModel slot_model(size_t items, uint32_t slot_limit, uint32_t pending_adds) {
  SlotModel m;
  uint32_t L = std::max<uint32_t>(slot_limit, 1);
  m.overflow = items > L;
  m.visible = m.overflow ? L - 1 : items;
  m.pending = std::min(pending_adds, kMaxPendingSlots);
  m.slots = m.visible + (m.overflow ? 1 : 0) + m.pending;
  return m;
}

SlotFit fit_slots(size_t items, uint32_t slot_limit, uint32_t pending_adds, std::optional<float> max_width) {
  SlotFit fit{clamp_slot_limit(slot_limit), std::min(pending_adds, kMaxPendingSlots)};
  if (!max_width) return fit;
  // Each slot takes 60 points, a 52-point tile and its 8-point gap. At least one slot is granted,
  // however narrow the width.
  float room = std::floor((*max_width - 120.0f - kMagnifyHeadroom) / 60.0f);
  size_t most = room >= 1.0f ? static_cast<size_t>(room) : 1;
  if (slot_model(items, fit.slot_limit, fit.pending).slots <= most) return fit;
  // Pending placeholders get room first, but one slot is held back if there are items. With room
  // for 5, 10 items, a limit of 8 and 2 pending, pending stays 2 and the limit drops to 3: 2
  // items, the overflow tile and 2 placeholders.
  size_t reserve = items > 0 ? 1 : 0;
  fit.pending = static_cast<uint32_t>(std::min<size_t>(fit.pending, most - reserve));
  fit.slot_limit = static_cast<uint32_t>(std::clamp<size_t>(most - fit.pending, 1, fit.slot_limit));
  return fit;
}

std::vector<float> compute_sizes(size_t slots, bool pointer_present, float first_x, float pointer_x) {
  std::vector<float> sizes(slots, kTile);
  if (!pointer_present) return sizes;
  // A tile's size depends on its centre, which depends on the sizes to its left, so the row is
  // recomputed five times to settle. A tile centred on the pointer reaches 52 * 1.28 = 66.56
  // points; one 60 points away gets about 60.8.
  for (int pass = 0; pass < 5; ++pass) {
    float x = first_x;
    for (float& size : sizes) {
      float d = (x + size * 0.5f) - pointer_x;
      size = 52.0f * (1.0f + 0.28f * std::exp(d * d / -7200.0f));
      x = x + size + 8.0f;
    }
  }
  return sizes;
}

void compute_sizes_cached(StaticPixmapCache& cache, size_t slots, bool pointer_present, float first_x, float pointer_x,
                          std::vector<float>& out) {
  // Floats are compared by their bits, so even a NaN coordinate matches itself and doesn't force a
  // recompute on each call.
  SizesKey key{slots, std::bit_cast<uint32_t>(first_x), std::bit_cast<uint32_t>(pointer_x), pointer_present};
  std::lock_guard lock(cache.mu);
  if (!cache.sizes_key || !(*cache.sizes_key == key)) {
    cache.sizes = compute_sizes(slots, pointer_present, first_x, pointer_x);
    cache.sizes_key = key;
  }
  out.assign(cache.sizes.begin(), cache.sizes.end());
}

std::vector<float> compute_sizes_cached(StaticPixmapCache& cache, size_t slots, bool pointer_present, float first_x,
                                        float pointer_x) {
  std::vector<float> out;
  compute_sizes_cached(cache, slots, pointer_present, first_x, pointer_x, out);
  return out;
}

std::vector<float> resolve_animated_sizes(const std::vector<float>& targets,
                                          const std::vector<stash::StashItem>& items, size_t visible, bool overflow,
                                          uint32_t pending, const animation::AnimationState& anim,
                                          bool reduced_motion) {
  std::vector<float> out;
  resolve_animated_sizes(targets, items, visible, overflow, pending, anim, reduced_motion, out);
  return out;
}

void resolve_animated_sizes(const std::vector<float>& targets, const std::vector<stash::StashItem>& items,
                            size_t visible, bool overflow, uint32_t pending, const animation::AnimationState& anim,
                            bool reduced_motion, std::vector<float>& out) {
  auto base = [&targets](size_t k) { return k < targets.size() ? targets[k] : kTile; };
  out.clear();
  out.reserve(std::max(targets.size(), visible + 1 + pending));
  size_t v = std::min(visible, items.size());
  for (size_t k = 0; k < v; ++k) {
    if (reduced_motion || anim.items.empty()) {
      out.push_back(base(k));
      continue;
    }
    auto it = anim.items.find(items[k].id);
    if (it == anim.items.end()) {
      out.push_back(base(k));
      continue;
    }
    const auto& r = it->second;
    // Half-appeared with no exit, a 60-point tile is 30 points wide. The floor of 1 keeps a fully
    // exited tile from reaching zero width while it is still in the list.
    float size = std::clamp(r.appear, 0.0f, 1.0f) * (1.0f - std::clamp(r.exit, 0.0f, 1.0f)) * std::max(r.size, 0.0f);
    out.push_back(std::max(size, 1.0f));
  }
  // One size is pushed per slot, so out.size() is the index of the slot being filled.
  if (overflow) out.push_back(base(out.size()));
  for (uint32_t p = 0; p < pending; ++p) out.push_back(base(out.size()));
  while (out.size() < targets.size()) out.push_back(targets[out.size()]);
}

uint32_t to_u32_saturating(float v) {
  // Written as a negation so that NaN gives 0 as well. Converting a float outside the uint32_t
  // range is undefined, hence both guards; fractions are cut off.
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

CanvasSize measure_frame(const FrameInput& in) {
  if (in.peek) return {kPeekWidth, kPeekHeight};
  static const std::vector<stash::StashItem> kNone;
  const auto& items = in.items ? *in.items : kNone;
  SlotModel m = slot_model(items.size(), clamp_slot_limit(in.slot_limit), in.pending_adds);
  float S = static_cast<float>(m.slots);
  float w0 = m.slots > 0 ? 52.0f * S + 8.0f * (S - 1.0f) + 8.0f + 36.0f : 240.0f;
  // w0 cancels out, leaving 42: the 28-point canvas margin plus 14 points of padding inside the
  // bar.
  float first_x = ((28.0f + w0 + 56.0f) - w0) * 0.5f;
  static const animation::AnimationState kStill;
  const auto& anim = in.anim ? *in.anim : kStill;
  // Reused from call to call: a measure allocates nothing once warm.
  thread_local std::vector<float> targets, drawn;
  // Settled asks for the size at rest, so magnification and running item animations are left out.
  if (in.settled) {
    targets.assign(m.slots, kTile);
  } else if (in.cache) {
    compute_sizes_cached(*in.cache, m.slots, in.pointer_x > -500.0f, first_x, in.pointer_x, targets);
  } else {
    targets = compute_sizes(m.slots, in.pointer_x > -500.0f, first_x, in.pointer_x);
  }
  resolve_animated_sizes(targets, items, m.visible, m.overflow, m.pending, anim, in.reduced_motion || in.settled,
                         drawn);
  float width = 324.0f;
  if (m.slots > 0) {
    float sum = 0.0f;
    for (float s : drawn) sum += s;
    // Three resting tiles give 16 + 156 + 8 + 36 + 28 + 56 = 300 points, the last 56 being the
    // margins beside the bar.
    width = std::max(8.0f * (S - 1.0f) + sum + 8.0f + 36.0f + 28.0f + 56.0f, 246.0f);
  }
  width = std::max(width, in.min_width);
  float height = 136.0f;
  if (!in.menu_labels.empty()) height = 34.0f * static_cast<float>(in.menu_labels.size()) + 12.0f + 8.0f + 136.0f;
  // At rest the top area counts at its target height, capped at kTopAreaLine, rather than at its
  // current animated height.
  float T = in.settled ? std::min(anim.top_area_target, animation::kTopAreaLine) : anim.top_area_height;
  height += T;
  if (T > 0.0f) height += 8.0f;
  height = std::max(height, in.min_height);
  return {to_u32_saturating(width), to_u32_saturating(height)};
}

}  // namespace native_dock::render
