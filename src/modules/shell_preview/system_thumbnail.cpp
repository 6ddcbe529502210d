/*
 * Tries two routes for a regular file: decoding it as a picture, then running an installed
 * thumbnailer and decoding the PNG it wrote. Both results pass through the same conversion to
 * premultiplied pixels. A picture that the decoder refuses ends the search, while one that merely
 * gives no preview still goes on to the thumbnailers.
 */
#include "modules/shell_preview/system_thumbnail.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <gio/gio.h>

#include "common/file.h"
#include "common/utf8.h"
#include "media/picture.h"
#include "modules/shell_preview/thumbnailers.h"

namespace shell_preview::system {

namespace {

// Asks GIO for the type and falls back to the generic binary type when the query fails or names
// none.
std::string content_type_of(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr,
                                      nullptr);
  std::string type = "application/octet-stream";
  if (info != nullptr) {
    if (const char* t = g_file_info_get_content_type(info)) type = t;
    g_object_unref(info);
  }
  g_object_unref(file);
  return type;
}

// The picture's straight RGBA, premultiplied; `refused` as media says.
struct Picture {
  std::optional<NativePreview> preview;
  bool refused = false;
};

// A decoded picture leaves `refused` false even if premultiplied rejects its size.
Picture shown_of(media::BoxedPicture boxed) {
  if (!boxed.picture) return {std::nullopt, boxed.refused};
  const uint32_t width = boxed.picture->width, height = boxed.picture->height;
  return {premultiplied(std::move(boxed.picture->pixels), width, height)};
}

}  // namespace

std::optional<NativePreview> generate(const std::string& path, uint32_t target_px) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !common::is_valid_utf8(path)) return std::nullopt;
  // A target of 0 becomes a box of 1 pixel.
  const uint32_t box = std::max(1u, target_px);
  const std::string type = content_type_of(path);

  bool refused = false;
  // rfind with position 0 is a prefix test. SVG skips the decoder and goes straight to the
  // thumbnailers.
  if (S_ISREG(st.st_mode) && type.rfind("image/", 0) == 0 && type != "image/svg+xml") {
    Picture shown = shown_of(media::boxed_picture_of_file(path, box));
    if (shown.preview) return shown.preview;
    refused = shown.refused;
  }
  // Folders and other special files get no preview, as both routes demand a regular file.
  if (S_ISREG(st.st_mode) && !refused) {
    if (auto png = thumbnailers::run_for(path, type, box, kThumbnailerWait)) {
      Picture made = shown_of(media::boxed_picture_of_bytes(*png, box));
      if (made.preview) return made.preview;
    }
  }
  // The icon of the type is no preview: the caller shows its own stand-in.
  return std::nullopt;
}

}  // namespace shell_preview::system
