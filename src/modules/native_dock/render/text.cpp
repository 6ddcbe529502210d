/*
 * Turns UTF-8 text into pixels: code_points decodes it, Font supplies an advance or a coverage
 * bitmap for each character, and draw_text_alpha blends those bitmaps straight into the canvas's
 * memory. Measuring sums fractional advances from the same face, and truncate_middle_to_fit
 * repeats that measurement on shorter and shorter candidates. A Font has two locks, one around the
 * FreeType face, whose current size is shared state, and one around the glyph cache; they are not
 * held together. A Font comes from Font::load, which find_dock_font calls once fontconfig has
 * named a file.
 */
#include "modules/native_dock/render/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <fontconfig/fontconfig.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/utf8.h"
#include "modules/native_dock/render/kinds.h"

namespace native_dock::render {

namespace {

FT_Face face_of(void* f) { return static_cast<FT_Face>(f); }

// The code point fills the high half and the bit pattern of the size the low half, so sizes match
// only when bit-identical. 'A' at 13.0 gives 0x0000004141500000.
uint64_t glyph_key(char32_t ch, float size) {
  return (uint64_t{ch} << 32) | std::bit_cast<uint32_t>(size);
}

// Toward zero, saturating; NaN is 0.
int32_t trunc_i32(float v) {
  if (std::isnan(v)) return 0;
  // The largest float below 2^31 is 2147483520, so this bound and the next keep the cast in range;
  // casting a float outside it is undefined.
  if (v >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Sets the size for the next face call, so the caller must hold face_mu_ until it has read its
// result. At 72 dpi a point is a pixel, and FreeType counts in 64ths: 13.5 becomes 864.
bool set_size(FT_Face face, float size) {
  // Written as a negation so that NaN is refused as well as zero and negative sizes.
  if (!(size > 0.0f) || size > 4096.0f) return false;
  return FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0f)), 72, 72) == 0;
}

}  // namespace

std::shared_ptr<Font> Font::load(const std::string& path) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return nullptr;
  FT_Face face = nullptr;
  // Bitmap-only fonts are turned away because callers ask for arbitrary sizes.
  if (FT_New_Face(lib, path.c_str(), 0, &face) != 0 || !face || !FT_IS_SCALABLE(face)) {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return nullptr;
  }
  // With the Unicode map selected, FT_Get_Char_Index can be given code points directly.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  // The constructor is private, which rules out make_shared. Once the handles are stored below,
  // the destructor releases them.
  std::shared_ptr<Font> font(new Font());
  font->path_ = path;
  font->library_ = lib;
  font->face_ = face;
  return font;
}

Font::~Font() {
  // The face goes first, since it belongs to the library and closing the library would destroy it
  // too.
  if (face_) FT_Done_Face(face_of(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// Reads the advance without rendering, so measuring does not fill the glyph cache. A character the
// face lacks has index 0 and measures as the font's missing-glyph box; a failed size or lookup
// measures 0.
float Font::advance(char32_t ch, float size) const {
  std::lock_guard lock(face_mu_);
  FT_Face face = face_of(face_);
  if (!set_size(face, size)) return 0.0f;
  FT_UInt index = FT_Get_Char_Index(face, ch);
  FT_Fixed adv = 0;
  if (FT_Get_Advance(face, index, FT_LOAD_NO_HINTING, &adv) != 0) return 0.0f;
  // The value is 16.16 fixed point: 458752 is 7.0 pixels.
  return static_cast<float>(adv / 65536.0);
}

// Failure to size or load yields an empty glyph with advance 0. A space yields an empty bitmap
// too, but by then its advance is set, so it still moves the pen.
Glyph Font::rasterise(char32_t ch, float size) const {
  Glyph g;
  std::lock_guard lock(face_mu_);
  FT_Face face = face_of(face_);
  if (!set_size(face, size)) return g;
  FT_UInt index = FT_Get_Char_Index(face, ch);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  g.advance = static_cast<float>(slot->linearHoriAdvance / 65536.0);
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return g;
  g.width = bm.width;
  g.height = bm.rows;
  g.x_min = slot->bitmap_left;
  // bitmap_top counts upward from the baseline to the top edge. With a top of 9 and 12 rows the
  // bottom is at -3, a descender of three pixels.
  g.y_min = slot->bitmap_top - static_cast<int32_t>(bm.rows);
  g.coverage.resize(size_t{g.width} * g.height);
  for (uint32_t r = 0; r < g.height; ++r) {
    // FreeType's rows may be padded, so they are stepped by pitch and packed to exactly width
    // bytes.
    const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    std::copy(row, row + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(r) * g.width);
  }
  return g;
}

// The cache lock is dropped while rasterising, so cached glyphs stay available to other threads.
// Two threads may then render the same glyph; the later record replaces the earlier, and both
// callers hold a valid one.
std::shared_ptr<const Glyph> Font::glyph(char32_t ch, float size) const {
  uint64_t key = glyph_key(ch, size);
  {
    std::lock_guard lock(cache_mu_);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  auto record = std::make_shared<const Glyph>(rasterise(ch, size));
  std::lock_guard lock(cache_mu_);
  // At the limit an arbitrary entry makes way, not the oldest, and only for a new key. Callers
  // still holding the evicted glyph keep it alive through their shared_ptr.
  if (cache_.size() >= kGlyphCacheLimit && !cache_.contains(key)) cache_.erase(cache_.begin());
  cache_[key] = record;
  return record;
}

size_t Font::cached_glyphs() const {
  std::lock_guard lock(cache_mu_);
  return cache_.size();
}

std::shared_ptr<Font> find_dock_font() {
  if (!FcInit()) return nullptr;
  for (const char* family : {"Nimbus Sans", "Liberation Sans", "DejaVu Sans"}) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) continue;
    // Both strings point into match, so the font has to be loaded before match is destroyed.
    FcChar8* found_family = nullptr;
    FcChar8* file = nullptr;
    std::shared_ptr<Font> font;
    // fontconfig answers its best substitute; only the family asked for counts.
    if (FcPatternGetString(match, FC_FAMILY, 0, &found_family) == FcResultMatch &&
        std::string_view(reinterpret_cast<const char*>(found_family)) == family &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      font = Font::load(reinterpret_cast<const char*>(file));
    }
    FcPatternDestroy(match);
    if (font) return font;
  }
  return nullptr;
}

std::u32string code_points(std::string_view utf8) {
  std::string valid;
  if (!common::is_valid_utf8(utf8)) {
    valid = common::decode_utf8_lossy(utf8);
    // The view now points into valid, which is declared outside the block so that it outlives the
    // loop.
    utf8 = valid;
  }
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    // Validation has already happened, so the lead byte alone gives the length. C2 B7 is two
    // bytes: (0x02 << 6) | 0x37 = U+00B7.
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n && i + k < utf8.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

namespace {

// The inverse of code_points, splitting each value into six-bit groups from the low end: U+2026
// becomes E2 80 A6.
std::string to_utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

float measure(const Font& font, const std::u32string& text, float size) {
  float w = 0.0f;
  for (char32_t c : text) w += font.advance(c, size);
  return w;
}

}  // namespace

float measure_text(const Font& font, std::string_view text, float size) {
  return measure(font, code_points(text), size);
}

void draw_text_alpha(Canvas& canvas, const Font& font, std::string_view text, uint32_t colour, float x, float y,
                     float size, float alpha) {
  float a = std::clamp(alpha, 0.0f, 1.0f);
  // clamp lets NaN through, hence the separate test.
  if (std::isnan(alpha) || a <= 0.005f || text.empty()) return;
  // The baseline lies 0.8 of the size below the top, and the two terms are truncated separately:
  // size 13 at y 5.7 gives 10 + 5 = 15.
  int64_t baseline = int64_t{trunc_i32(0.8f * size)} + trunc_i32(y);
  int64_t x0 = trunc_i32(x);
  const Pixmap& pm = canvas.pixmap();
  // Cairo must finish its pending drawing before the bytes are touched directly, and be told
  // afterwards that they changed.
  cairo_surface_flush(pm.surface());
  uint8_t* data = pm.data();
  const int64_t width = pm.width(), height = pm.height(), stride = pm.stride();
  // Memory order of ARGB32 on this machine: B, G, R, A.
  const float rgb[3] = {static_cast<float>(colour & 0xFF), static_cast<float>((colour >> 8) & 0xFF),
                        static_cast<float>((colour >> 16) & 0xFF)};
  float pen = 0.0f;
  for (char32_t ch : code_points(text)) {
    auto g = font.glyph(ch, size);
    if (g->width != 0 && g->height != 0) {
      // Only the placement is truncated; pen keeps its fraction, so rounding does not build up
      // along the line.
      int64_t gx = int64_t{trunc_i32(pen)} + x0 + g->x_min;
      // The row of the glyph's top edge: baseline 15, y_min -3 and height 12 give 15 - 9 = 6.
      int64_t gy = baseline - (int64_t{g->y_min} + g->height);
      for (uint32_t r = 0; r < g->height; ++r) {
        int64_t py = gy + r;
        if (py < 0 || py >= height) continue;
        uint8_t* row = data + py * stride;
        for (uint32_t c = 0; c < g->width; ++c) {
          int64_t px = gx + c;
          if (px < 0 || px >= width) continue;
          uint8_t v = g->coverage[size_t{r} * g->width + c];
          if (v == 0) continue;
          float k = v / 255.0f * a;
          if (k <= 0.0f) continue;
          uint8_t* p = row + px * 4;
          // Source-over on premultiplied pixels: src * k is the premultiplied source, and alpha
          // blends towards 255 by the same formula. The cast drops the fraction, so 255 at k = 0.5
          // over 0 gives 127.
          auto blend = [k](uint8_t old, float src) {
            return static_cast<uint8_t>(std::clamp(old * (1.0f - k) + src * k, 0.0f, 255.0f));
          };
          p[2] = blend(p[2], rgb[0]);
          p[1] = blend(p[1], rgb[1]);
          p[0] = blend(p[0], rgb[2]);
          p[3] = blend(p[3], 255.0f);
        }
      }
    }
    pen += g->advance;
  }
  cairo_surface_mark_dirty(pm.surface());
}

std::string truncate_middle_to_fit(const Font& font, std::string_view text, float size, float max_width) {
  if (measure_text(font, text, size) <= max_width) return std::string(text);
  std::u32string chars = code_points(text);
  size_t c = chars.size();
  // keep counts the characters of the result, ellipsis included. Ten characters start at 9, which
  // is 4 + ellipsis + 4; at 8 the split is 3 and 4, the odd one going to the tail.
  size_t keep = c >= 6 ? c - 1 : 4;
  for (;;) {
    std::u32string candidate;
    if (c > keep) {
      size_t head = (keep - 1) / 2;
      size_t tail = keep - 1 - head;
      candidate = chars.substr(0, head) + U"\u2026" + chars.substr(c - tail);
    } else {
      candidate = chars;
    }
    // The loop ends at keep 4 whatever the width, so the result may still be too wide. Text of
    // four characters or fewer comes back whole.
    if (keep < 5 || measure(font, candidate, size) <= max_width) return to_utf8(candidate);
    --keep;
  }
}

std::string format_metadata(const stash::StashItem& item) {
  std::string_view piece = extension_of(item.name);
  std::string type;
  // Short extensions are shown in capitals, using the root locale so that the user's language does
  // not alter the result (Turkish would dot the I). From seven bytes up the kind's label stands
  // in.
  if (piece.size() < 7) {
    icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(type);
  } else {
    type = kind_label(classify_item(item));
  }
  std::vector<std::string> parts;
  // An empty extension still takes its place when a size follows.
  bool has_type = !type.empty() || (piece.empty() && piece.size() < 7);
  if (has_type) parts.push_back(type);
  uint64_t n = item.size_bytes;
  // A size of zero adds no part. Units step by 1024: 1536 bytes read "2 KB" and 1572864 read "1.5
  // MB".
  if (n > 0) {
    if (n < 1024) {
      parts.push_back(fmt::format("{} B", n));
    } else if (n < 1048576) {
      parts.push_back(fmt::format("{:.0f} KB", static_cast<double>(n) / 1024.0));
    } else if (n < 1073741824) {
      parts.push_back(fmt::format("{:.1f} MB", static_cast<double>(n) / 1048576.0));
    } else {
      parts.push_back(fmt::format("{:.1f} GB", static_cast<double>(n) / 1073741824.0));
    }
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += " \u00B7 ";
    out += parts[i];
  }
  return out;
}

}  // namespace native_dock::render
