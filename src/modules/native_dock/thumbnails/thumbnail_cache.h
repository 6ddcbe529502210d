#pragma once
// The dock's picture cache: small thumbnails decoded from the items'
// "preview" data URLs, native previews of documents and high-resolution
// decodes of staged images. Shared between the main thread and the preview
// workers, which hold their own references to it.
//
// Locking: one reader-writer lock guards the seven maps together; lookups
// take it shared (a hit renews last_used atomically), insertions and
// removals exclusive. Decoding runs with no lock held. The redraw callback
// has its own lock and is called with no lock held.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modules/native_dock/render/pixmap.h"
#include "modules/native_dock/time.h"
#include "modules/shell_preview/native_preview.h"
#include "platform/dock_ports.h"

namespace native_dock::thumbnails {

using render::SharedPixmap;

struct CachedThumb {
  SharedPixmap pixmap;
  std::array<uint8_t, 32> signature{};
  std::atomic<uint64_t> last_used{0};
};

struct CachedHighres {
  std::string fingerprint;
  SharedPixmap pixmap;
  std::atomic<uint64_t> last_used{0};
};

struct FailedPreview {
  std::string fingerprint;
  Instant failed_at;
};

inline constexpr size_t kThumbTrigger = 65;
inline constexpr size_t kThumbKeep = 48;
inline constexpr uint32_t kThumbSide = 256;
// Previews are 256 pixels on their long side; far larger ones are refused.
inline constexpr uint64_t kMaxDecodePixels = 4096ull * 4096ull;

inline constexpr size_t kPreviewTrigger = 25;
inline constexpr size_t kPreviewKeep = 18;

// The two kinds of large picture, each with its own result map, in-flight
// set and failure memory.
enum class PreviewKind : uint8_t { Native, Highres };

// Where one item stands for one kind.
enum class PreviewState : uint8_t { Absent, InFlight, Cached, Failed };

// What the previews need from outside: the monotonic clock of the failure
// memory, the threads of the workers and the two producers (swapped in
// tests). Missing pieces take the real ones; without a spawner no worker
// ever starts.
struct PreviewPorts {
  std::shared_ptr<platform::Clock> clock;
  std::shared_ptr<platform::Spawner> spawner;
  std::function<std::optional<shell_preview::NativePreview>(const std::string& path, uint32_t target)> generate;
  std::function<SharedPixmap(const std::string& path)> decode;
};

class ThumbnailCache : public std::enable_shared_from_this<ThumbnailCache> {
 public:
  explicit ThumbnailCache(PreviewPorts ports = {});

  // The item's picture from its preview: a cached one while the first 32
  // bytes of the preview match, else decoded now. No preview removes the
  // entry. Failures answer nothing and are not remembered.
  SharedPixmap get(const std::string& item_id, const std::optional<std::string>& preview);

  // A document's native preview or an image's 512-pixel decode of its
  // staged file, when cached for the file as it is now. Never waits: a miss
  // may start a worker (two at most run at once), which asks for a redraw
  // when it is done. Workers start only for a cache owned by a shared_ptr.
  SharedPixmap get_native(const std::string& item_id, const std::optional<std::string>& staged_path);
  SharedPixmap get_highres(const std::string& item_id, const std::optional<std::string>& staged_path);

  void set_redraw(std::function<void()> callback);
  void trigger_redraw();

  // Keeps only the entries of these ids in every map but the pending sets.
  void retain(const std::unordered_set<std::string>& ids);

  size_t thumb_count() const;
  bool has_thumb(const std::string& item_id) const;
  PreviewState preview_state(PreviewKind kind, const std::string& item_id) const;
  size_t preview_count(PreviewKind kind) const;

  struct Job;

 private:
  struct Maps;
  uint64_t next_tick() { return tick_.fetch_add(1) + 1; }
  Maps maps(PreviewKind kind);
  SharedPixmap request(PreviewKind kind, const std::string& item_id, const std::optional<std::string>& staged_path);
  void run_native(Job& job);
  void run_highres(Job& job);
  void finish(PreviewKind kind, const std::string& item_id, const std::string& fingerprint, SharedPixmap pixmap);

  PreviewPorts ports_;

  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, std::unique_ptr<CachedThumb>> thumbs_;
  std::unordered_map<std::string, std::unique_ptr<CachedHighres>> highres_;
  std::unordered_set<std::string> highres_pending_;
  std::unordered_map<std::string, std::unique_ptr<CachedHighres>> native_;
  std::unordered_set<std::string> native_pending_;
  std::unordered_map<std::string, FailedPreview> native_failed_;
  std::unordered_map<std::string, FailedPreview> highres_failed_;
  std::atomic<uint64_t> tick_{0};
  mutable std::shared_mutex redraw_mu_;
  std::shared_ptr<std::function<void()>> redraw_;
};

// The n-th smallest (from 1); the largest when n exceeds the count; 0 for
// an empty list.
uint64_t nth_smallest_tick(std::vector<uint64_t> ticks, uint64_t n);

// Removes the n - keep least recently used entries once n reaches trigger.
template <class Map>
void trim(Map& map, size_t trigger, size_t keep) {
  size_t n = map.size();
  if (n < trigger) return;
  std::vector<uint64_t> ticks;
  ticks.reserve(n);
  for (const auto& [id, e] : map) ticks.push_back(e->last_used.load());
  size_t quota = n - keep;
  uint64_t cutoff = nth_smallest_tick(std::move(ticks), n - keep);
  for (auto it = map.begin(); it != map.end();) {
    uint64_t t = it->second->last_used.load();
    if (t < cutoff || (t == cutoff && quota > 0)) {
      it = map.erase(it);
      if (quota > 0) --quota;
    } else {
      ++it;
    }
  }
}

struct Size {
  uint32_t width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Into 256 x 256, never enlarged, each side rounded and at least 1.
Size fit_thumbnail(Size source);

// Straight RGBA to premultiplied RGBA by round(c x a / 255); a pixel whose
// colour would exceed its alpha becomes transparent black.
std::array<uint8_t, 4> premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// The Base64 part of a data URL: after the first comma up to the next.
std::string_view data_url_payload(std::string_view preview);

// Straight RGBA pixels, rows top-down.
struct RgbaImage {
  std::vector<uint8_t> pixels;
  Size size;
};

// PNG bytes to straight 8-bit RGBA; none for anything else.
std::optional<RgbaImage> decode_png(std::string_view bytes);
// Separable triangle-filter resize with colours weighted by alpha.
std::optional<RgbaImage> resize_bilinear(const RgbaImage& image, Size to);
// The cached form: a cairo pixmap with the premultiplication above.
std::optional<render::Pixmap> to_pixmap(const RgbaImage& image);

}  // namespace native_dock::thumbnails
