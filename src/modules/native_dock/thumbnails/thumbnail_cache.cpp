/*
 * Serves small thumbnails from memory and makes missing ones on the calling thread: Base64 to PNG,
 * to straight pixels, shrunk if needed, to a premultiplied pixmap. Lookups and insertions lock mu_
 * while the decoding between them does not, so two callers may decode the same item and the later
 * insertion stays. Recency comes from a shared tick counter, which trim uses to choose what to
 * drop. The redraw callback and the clean-up by id also serve the large previews.
 */
#include "modules/native_dock/thumbnails/thumbnail_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "common/base64.h"
#include "media/picture.h"
#include "modules/native_dock/thumbnails/previews.h"

namespace native_dock::thumbnails {

namespace {

// Copies at most 32 bytes; a shorter preview leaves the rest of the array zero.
std::array<uint8_t, 32> signature_of(std::string_view preview) {
  std::array<uint8_t, 32> s{};
  std::memcpy(s.data(), preview.data(), std::min<size_t>(preview.size(), s.size()));
  return s;
}

}  // namespace

SharedPixmap ThumbnailCache::get(const std::string& item_id, const std::optional<std::string>& preview) {
  if (!preview) {
    std::unique_lock lock(mu_);
    thumbs_.erase(item_id);
    return nullptr;
  }
  auto signature = signature_of(*preview);
  {
    std::shared_lock lock(mu_);
    if (auto it = thumbs_.find(item_id); it != thumbs_.end() && it->second->signature == signature) {
      it->second->last_used.store(next_tick());
      return it->second->pixmap;
    }
  }
  auto bytes = common::base64_decode(data_url_payload(*preview));
  if (!bytes) return nullptr;
  auto image = decode_png(*bytes);
  if (!image) return nullptr;
  Size fitted = fit_thumbnail(image->size);
  // A picture that already fits skips the resize and keeps its pixels unchanged: 256 x 100 passes
  // through, 512 x 200 becomes 256 x 100.
  if (fitted != image->size) {
    image = resize_bilinear(*image, fitted);
    if (!image) return nullptr;
  }
  auto pixmap = to_pixmap(*image);
  if (!pixmap) return nullptr;
  auto shared = std::make_shared<const render::Pixmap>(std::move(*pixmap));
  auto entry = std::make_unique<CachedThumb>();
  entry->pixmap = shared;
  entry->signature = signature;
  entry->last_used.store(next_tick());
  std::unique_lock lock(mu_);
  thumbs_[item_id] = std::move(entry);
  // The 65th entry brings the map down to 48. The returned pointer keeps its pixmap alive whatever
  // is removed here or later.
  trim(thumbs_, kThumbTrigger, kThumbKeep);
  return shared;
}

void ThumbnailCache::set_redraw(std::function<void()> callback) {
  std::unique_lock lock(redraw_mu_);
  redraw_ = std::make_shared<std::function<void()>>(std::move(callback));
}

void ThumbnailCache::trigger_redraw() {
  std::shared_ptr<std::function<void()>> copy;
  {
    std::shared_lock lock(redraw_mu_);
    // Copying the pointer lets the lock go before the call, so the callback may itself call
    // set_redraw without a deadlock, and it stays alive if it is replaced while running.
    copy = redraw_;
  }
  if (copy && *copy) (*copy)();
}

// The pending marks belong to running workers, and finish removes them. Clearing them here would
// let a second worker start for the same item.
void ThumbnailCache::retain(const std::unordered_set<std::string>& ids) {
  auto gone = [&ids](const auto& e) { return !ids.contains(e.first); };
  std::unique_lock lock(mu_);
  std::erase_if(thumbs_, gone);
  std::erase_if(highres_, gone);
  std::erase_if(native_, gone);
  std::erase_if(native_failed_, gone);
  std::erase_if(highres_failed_, gone);
}

size_t ThumbnailCache::thumb_count() const {
  std::shared_lock lock(mu_);
  return thumbs_.size();
}

bool ThumbnailCache::has_thumb(const std::string& item_id) const {
  std::shared_lock lock(mu_);
  return thumbs_.contains(item_id);
}

uint64_t nth_smallest_tick(std::vector<uint64_t> ticks, uint64_t n) {
  if (ticks.empty()) return 0;
  // Turns the 1-based n into an index within the list: for {5, 2, 9} and n = 2, k is 1 and the
  // answer is 5. The list is taken by value because nth_element reorders it.
  size_t k = n == 0 ? 0 : static_cast<size_t>(std::min<uint64_t>(n, ticks.size()) - 1);
  std::nth_element(ticks.begin(), ticks.begin() + static_cast<ptrdiff_t>(k), ticks.end());
  return ticks[k];
}

Size fit_thumbnail(Size source) { return fit_within(source, kThumbSide); }

std::array<uint8_t, 4> premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  float f = static_cast<float>(a) / 255.0f;
  auto mul = [f](uint8_t c) {
    // Colour 200 at alpha 128 gives about 100.4 and is stored as 100.
    float v = std::round(static_cast<float>(c) * f);
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  uint8_t pr = mul(r), pg = mul(g), pb = mul(b);
  if (pr > a || pg > a || pb > a) return {0, 0, 0, 0};
  return {pr, pg, pb, a};
}

std::string_view data_url_payload(std::string_view preview) {
  size_t comma = preview.find(',');
  // Without a comma the whole string is taken as the payload; "data:image/png;base64,AAAA" gives
  // "AAAA".
  if (comma == std::string_view::npos) return preview;
  std::string_view rest = preview.substr(comma + 1);
  return rest.substr(0, rest.find(','));
}

std::optional<RgbaImage> decode_png(std::string_view bytes) {
  auto decoded = media::decode_png_rgba(bytes, kMaxDecodePixels);
  if (!decoded) return std::nullopt;
  return RgbaImage{std::move(decoded->pixels), {decoded->width, decoded->height}};
}

namespace {

// Triangle-filter weights for one axis, support widened when shrinking.
struct Taps {
  std::vector<uint32_t> start;
  std::vector<std::vector<float>> weights;
};

// For each target pixel, finds the source pixels under a triangle around its centre and their
// shares. From 4 to 2, target 0 has centre 1 and support 2, covers sources 0 to 2 with raw weights
// 0.75, 0.75 and 0.25, and ends with 3/7, 3/7 and 1/7.
Taps taps_for(uint32_t from, uint32_t to) {
  Taps t;
  double scale = static_cast<double>(from) / to;
  // The support does not go below one source pixel, so enlarging still blends neighbours.
  double support = std::max(scale, 1.0);
  for (uint32_t i = 0; i < to; ++i) {
    double centre = (i + 0.5) * scale;
    auto lo = static_cast<int64_t>(std::floor(centre - support));
    auto hi = static_cast<int64_t>(std::ceil(centre + support));
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, from);
    std::vector<float> w;
    double sum = 0;
    for (int64_t j = lo; j < hi; ++j) {
      double d = std::fabs((j + 0.5 - centre) / support);
      double v = std::max(1.0 - d, 0.0);
      w.push_back(static_cast<float>(v));
      sum += v;
    }
    // If no source pixel has weight, the one at the centre is taken whole, which also avoids
    // dividing by zero.
    if (sum <= 0) {
      w.assign(1, 1.0f);
      lo = std::min<int64_t>(static_cast<int64_t>(centre), from - 1);
      sum = 1;
    }
    // Weights are scaled to a sum of 1, so pixels at the edge, whose triangle is cut off, do not
    // turn darker.
    for (float& v : w) v = static_cast<float>(v / sum);
    t.start.push_back(static_cast<uint32_t>(lo));
    t.weights.push_back(std::move(w));
  }
  return t;
}

}  // namespace

std::optional<RgbaImage> resize_bilinear(const RgbaImage& image, Size to) {
  const Size from = image.size;
  if (to.width == 0 || to.height == 0 || from.width == 0 || from.height == 0) return std::nullopt;
  if (image.pixels.size() != size_t{from.width} * from.height * 4) return std::nullopt;
  // Premultiplied floats, then horizontal, then vertical.
  std::vector<float> src(image.pixels.size());
  // Colours are weighted by alpha before mixing, so the hidden colour of transparent pixels does
  // not bleed into visible edges.
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    float a = image.pixels[i + 3] / 255.0f;
    src[i] = image.pixels[i] * a;
    src[i + 1] = image.pixels[i + 1] * a;
    src[i + 2] = image.pixels[i + 2] * a;
    src[i + 3] = image.pixels[i + 3];
  }
  Taps h = taps_for(from.width, to.width);
  // The intermediate picture already has the target width but still the source height.
  std::vector<float> mid(size_t{to.width} * from.height * 4, 0.0f);
  for (uint32_t y = 0; y < from.height; ++y) {
    for (uint32_t x = 0; x < to.width; ++x) {
      float* out = &mid[(size_t{y} * to.width + x) * 4];
      for (size_t k = 0; k < h.weights[x].size(); ++k) {
        const float* in = &src[(size_t{y} * from.width + h.start[x] + k) * 4];
        for (int c = 0; c < 4; ++c) out[c] += in[c] * h.weights[x][k];
      }
    }
  }
  Taps v = taps_for(from.height, to.height);
  RgbaImage result;
  result.size = to;
  result.pixels.resize(size_t{to.width} * to.height * 4);
  for (uint32_t y = 0; y < to.height; ++y) {
    for (uint32_t x = 0; x < to.width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < v.weights[y].size(); ++k) {
        const float* in = &mid[((v.start[y] + k) * to.width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += in[c] * v.weights[y][k];
      }
      uint8_t* out = &result.pixels[(size_t{y} * to.width + x) * 4];
      float a = std::clamp(acc[3], 0.0f, 255.0f);
      for (int c = 0; c < 3; ++c) {
        // Undoes the weighting: a sum of 100 at alpha 128 gives about 199. Fully transparent
        // pixels get black instead of a division by zero.
        float straight = a > 0.0f ? acc[c] / (a / 255.0f) : 0.0f;
        out[c] = static_cast<uint8_t>(std::clamp(std::round(straight), 0.0f, 255.0f));
      }
      out[3] = static_cast<uint8_t>(std::round(a));
    }
  }
  return result;
}

// Expects width x height x 4 bytes in image.pixels; the loops index by size and do not check the
// length.
std::optional<render::Pixmap> to_pixmap(const RgbaImage& image) {
  auto pm = render::Pixmap::create(image.size.width, image.size.height);
  if (!pm) return std::nullopt;
  // Direct access to a cairo surface needs a flush before it and mark_dirty after it, so that
  // cairo's view matches the bytes.
  pm->flush();
  uint8_t* data = pm->data();
  const int stride = pm->stride();
  for (uint32_t y = 0; y < image.size.height; ++y) {
    for (uint32_t x = 0; x < image.size.width; ++x) {
      const uint8_t* s = &image.pixels[(size_t{y} * image.size.width + x) * 4];
      auto p = premultiply(s[0], s[1], s[2], s[3]);
      // Rows are stepped by the stride, which may be larger than width x 4.
      uint8_t* d = data + static_cast<size_t>(y) * stride + size_t{x} * 4;
      d[0] = p[2];
      d[1] = p[1];
      d[2] = p[0];
      d[3] = p[3];
    }
  }
  pm->mark_dirty();
  return pm;
}

}  // namespace native_dock::thumbnails
