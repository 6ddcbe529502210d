#pragma once
// The dock's own text: one character to one glyph through FreeType (no
// kerning, no shaping), unhinted 8-bit coverage, whole-pixel placement.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "modules/native_dock/render/primitives.h"
#include "modules/stash/types.h"

namespace native_dock::render {

struct Glyph {
  std::vector<uint8_t> coverage;  // rows top to bottom, width bytes a row
  int32_t x_min = 0;
  int32_t y_min = 0;  // bottom row's offset from the baseline, upward
  uint32_t width = 0;
  uint32_t height = 0;
  float advance = 0;
};

inline constexpr size_t kGlyphCacheLimit = 1024;

class Font {
 public:
  // The face at index 0 of the file; none when it cannot be read or parsed.
  static std::shared_ptr<Font> load(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& path() const { return path_; }
  float advance(char32_t ch, float size) const;
  // Rasterised once per (character, size); at most 1024 kept.
  std::shared_ptr<const Glyph> glyph(char32_t ch, float size) const;
  size_t cached_glyphs() const;

 private:
  Font() = default;
  Glyph rasterise(char32_t ch, float size) const;

  std::string path_;
  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  mutable std::mutex face_mu_;
  mutable std::mutex cache_mu_;
  mutable std::unordered_map<uint64_t, std::shared_ptr<const Glyph>> cache_;
};

// A Helvetica-metric face through fontconfig: Nimbus Sans, Liberation Sans,
// else DejaVu Sans; none when none is installed.
std::shared_ptr<Font> find_dock_font();

// Unicode scalar values of UTF-8 text (invalid bytes as U+FFFD).
std::u32string code_points(std::string_view utf8);

float measure_text(const Font& font, std::string_view text, float size);
// One line, its top at y, first pen position at x; colour's alpha byte is
// ignored, opacity comes from alpha.
void draw_text_alpha(Canvas& canvas, const Font& font, std::string_view text, uint32_t colour, float x, float y,
                     float size, float alpha);
std::string truncate_middle_to_fit(const Font& font, std::string_view text, float size, float max_width);
// "JPEG · 2 KB": type part and size part joined by " · ".
std::string format_metadata(const stash::StashItem& item);

}  // namespace native_dock::render
