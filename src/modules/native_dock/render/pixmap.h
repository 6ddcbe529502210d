#pragma once
// Frame and picture pixmaps: cairo image surfaces in ARGB32, that is
// premultiplied B, G, R, A bytes in memory, rows top-down.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace native_dock::render {

// Neither cairo nor X takes a side beyond this.
inline constexpr uint32_t kMaxPixmapSide = 32767;

class Pixmap {
 public:
  // A transparent pixmap; none for a zero or too large side, or when
  // cairo cannot allocate it.
  static std::optional<Pixmap> create(uint32_t width, uint32_t height);

  Pixmap(Pixmap&& other) noexcept : surface_(other.surface_) { other.surface_ = nullptr; }
  Pixmap& operator=(Pixmap&& other) noexcept;
  Pixmap(const Pixmap&) = delete;
  Pixmap& operator=(const Pixmap&) = delete;
  ~Pixmap();

  cairo_surface_t* surface() const { return surface_; }
  uint32_t width() const;
  uint32_t height() const;
  int stride() const;
  // Bytes for direct access: call flush() before reading or writing and
  // mark_dirty() after writing.
  uint8_t* data() const;
  void flush() const;
  void mark_dirty() const;
  // Every byte to zero.
  void clear();

 private:
  explicit Pixmap(cairo_surface_t* s) : surface_(s) {}
  cairo_surface_t* surface_ = nullptr;
};

using SharedPixmap = std::shared_ptr<const Pixmap>;

// The straight RGBA value of pixel (x, y) (tests and checks).
struct Rgba8 {
  uint8_t r, g, b, a;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};
Rgba8 premultiplied_at(const Pixmap& pm, uint32_t x, uint32_t y);

}  // namespace native_dock::render
