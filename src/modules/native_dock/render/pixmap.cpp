/*
 * Owns one cairo image surface per Pixmap and brackets direct access to its bytes with cairo's
 * flush and dirty calls.
 */
#include "modules/native_dock/render/pixmap.h"

#include <cstring>

namespace native_dock::render {

std::optional<Pixmap> Pixmap::create(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxPixmapSide || height > kMaxPixmapSide) return std::nullopt;
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  // cairo reports failure through an error surface, not null, so the status decides and the
  // surface is still released.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return std::nullopt;
  }
  return Pixmap(s);
}

Pixmap& Pixmap::operator=(Pixmap&& other) noexcept {
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    // Taking the pointer and nulling the source leaves one owner, so the surface is destroyed
    // once.
    surface_ = other.surface_;
    other.surface_ = nullptr;
  }
  return *this;
}

Pixmap::~Pixmap() {
  if (surface_) cairo_surface_destroy(surface_);
}

uint32_t Pixmap::width() const { return static_cast<uint32_t>(cairo_image_surface_get_width(surface_)); }
uint32_t Pixmap::height() const { return static_cast<uint32_t>(cairo_image_surface_get_height(surface_)); }
int Pixmap::stride() const { return cairo_image_surface_get_stride(surface_); }
uint8_t* Pixmap::data() const { return cairo_image_surface_get_data(surface_); }
void Pixmap::flush() const { cairo_surface_flush(surface_); }
void Pixmap::mark_dirty() const { cairo_surface_mark_dirty(surface_); }

void Pixmap::clear() {
  flush();
  // Widened before multiplying: at the largest side the byte count exceeds a 32-bit int.
  std::memset(data(), 0, static_cast<size_t>(stride()) * height());
  mark_dirty();
}

Rgba8 premultiplied_at(const Pixmap& pm, uint32_t x, uint32_t y) {
  pm.flush();
  const uint8_t* p = pm.data() + static_cast<size_t>(y) * pm.stride() + size_t{x} * 4;
  // Swaps B, G, R, A to R, G, B, A without dividing by alpha; x and y must lie inside.
  return {p[2], p[1], p[0], p[3]};
}

}  // namespace native_dock::render
