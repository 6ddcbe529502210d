#pragma once
// The large pictures of the tooltip's preview: the file fingerprint that
// tells a changed staged file, the high-resolution decode of an image, the
// native preview's conversion into a pixmap, and the process-wide count of
// running preview workers.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modules/native_dock/thumbnails/thumbnail_cache.h"
#include "modules/shell_preview/native_preview.h"

namespace native_dock::thumbnails {

inline constexpr uint32_t kPreviewSide = 512;
inline constexpr uint32_t kMaxPreviewWorkers = 2;
inline constexpr const char* kNativeThreadName = "pebblecove-native-preview";
inline constexpr const char* kHighresThreadName = "pebblecove-highres-decode";
inline constexpr const char* kLogTarget = "pebblecove_lib::modules::native_dock::thumbnails";

// Running preview workers of both kinds.
inline std::atomic<uint32_t> ACTIVE_PREVIEW_WORKERS{0};

// One reserved worker place; giving it up (destruction) lowers the count.
class PreviewWorkerSlot {
 public:
  // None when the limit is already reached.
  static std::optional<PreviewWorkerSlot> reserve();
  PreviewWorkerSlot(PreviewWorkerSlot&& other) noexcept : held_(other.held_) { other.held_ = false; }
  PreviewWorkerSlot& operator=(PreviewWorkerSlot&&) = delete;
  PreviewWorkerSlot(const PreviewWorkerSlot&) = delete;
  ~PreviewWorkerSlot();

 private:
  PreviewWorkerSlot() = default;
  bool held_ = true;
};

// "{mtime}-{size}": the modification time in whole nanoseconds since the
// epoch (0 before it) and the length, of the file the path leads to (links
// followed). None when its metadata cannot be read.
std::optional<std::string> highres_fingerprint(const std::string& path);

// Into side x side, never enlarged, each side rounded and at least 1.
Size fit_within(Size source, uint32_t side);

// The staged image at up to 512 pixels: the decoder chosen by the name's
// extension (png, apng, jpg, jpeg, jfif, gif, webp, bmp), no orientation
// applied, decoded in order as the resampler reads it (Lanczos3 on
// premultiplied pixels). None on any failure.
SharedPixmap decode_highres(const std::string& path);

// Premultiplied R, G, B, A bytes into the pixmap's B, G, R, A; a pixel whose
// colour exceeds its alpha becomes transparent. None for a zero side or a
// buffer that is not width x height x 4 bytes.
SharedPixmap native_to_pixmap(const shell_preview::NativePreview& preview);

}  // namespace native_dock::thumbnails
