/*
 * Strips metadata by decoding a picture and encoding its pixels again in the format its extension
 * names. The picture is fully in memory before anything is written, so the source can be replaced
 * under its own path. Helpers return plain text errors, to which strip_image_metadata adds the
 * step that failed.
 */
#include "modules/augment/metadata/strip.h"

#include <fcntl.h>

#include <filesystem>

#include <fmt/format.h>

#include "common/file.h"
#include "media/bmp.h"
#include "media/picture.h"
#include "modules/augment/convert/classify.h"
#include "modules/augment/convert/image/convert.h"

namespace augment::metadata {

namespace {

namespace stdfs = std::filesystem;

// The decoded picture as BMP: 24-bit, or 32-bit with alpha.
common::Result<std::string, std::string> encode_bmp(const vips::VImage& picture) {
  try {
    vips::VImage img = media::to_srgb8(picture);
    size_t len = 0;
    void* mem = img.write_to_memory(&len);
    media::RawPixels raw;
    // The pixels are copied because libvips hands over a buffer that the caller must release with
    // g_free.
    raw.bytes.assign(static_cast<const char*>(mem), len);
    g_free(mem);
    raw.width = static_cast<uint32_t>(img.width());
    raw.height = static_cast<uint32_t>(img.height());
    raw.channels = img.bands();
    return media::encode_bmp(raw);
  } catch (const vips::VError& e) {
    return common::err(media::vips_error_text(e, "BMP encode failed"));
  }
}

common::Result<std::string, std::string> encode_same_format(const vips::VImage& picture, media::PictureFormat format) {
  auto encoded = [&](ImageFormat f, uint8_t quality) -> common::Result<std::string, std::string> {
    auto out = image::encode_to_buffer(picture, f, quality);
    // The bare message is preferred, as to_string would put "image processing error: " in front of
    // text that gets its own step prefix later.
    if (!out) return common::err(out.error().message.empty() ? out.error().to_string() : out.error().message);
    return std::move(*out);
  };
  switch (format) {
    case media::PictureFormat::Jpeg: return encoded(ImageFormat::Jpeg, 95);
    case media::PictureFormat::Png: return encoded(ImageFormat::Png, 0);
    case media::PictureFormat::Gif: return encoded(ImageFormat::Gif, 0);
    case media::PictureFormat::Webp: return encoded(ImageFormat::Webp, 0);
    case media::PictureFormat::Bmp: return encode_bmp(picture);
  }
  return common::err(std::string("unknown format"));
}

// The decoded first frame, the file's bytes let go.
common::Result<vips::VImage, std::string> decode(const stdfs::path& path, media::PictureFormat format) {
  auto fd = common::open_file(path, O_RDONLY | O_NOCTTY);
  if (!fd) return common::err(fmt::format("decode failed: {}", fd.error().message));
  // Checked on the open descriptor, before the whole file is read into memory.
  if (auto head = media::check_picture_file(fd->get(), format); !head) {
    return common::err(fmt::format("decode failed: {}", head.error()));
  }
  auto bytes = common::read_all(fd->get());
  if (!bytes) return common::err(fmt::format("decode failed: {}", bytes.error().message));
  auto lazy = media::open_picture(format, *bytes, media::Damage::Refuse);
  if (!lazy) return common::err(fmt::format("decode failed: {}", lazy.error()));
  try {
    // libvips decodes lazily, so damaged pixel data may only show up here. The copy also frees the
    // picture from `bytes`, which ends with this function.
    return lazy->copy_memory();
  } catch (const vips::VError& e) {
    return common::err(fmt::format("decode failed: {}", media::vips_error_text(e, "the decoder failed")));
  }
}

}  // namespace

common::Result<uint64_t, std::string> strip_image_metadata(const std::string& path_text) {
  const stdfs::path path(path_text);
  // A path without an extension gives an empty text, for which the error below ends in a bare dot.
  const std::string ext = path.has_extension() ? convert::name_extension(path.extension().string()) : "";
  const auto format = media::format_for_extension(ext);
  if (!format) return common::err(fmt::format("metadata strip not supported for .{}", ext));

  vips::VImage picture = TRY(decode(path, *format));
  const bool jpeg = *format == media::PictureFormat::Jpeg;
  // Prefix for both encoding and write failures: a JPEG reports "jpeg encode: ...", the other
  // formats "re-encode failed: ...".
  const char* step = jpeg ? "jpeg encode" : "re-encode failed";
  auto encoded = encode_same_format(picture, *format);
  if (!encoded) return common::err(fmt::format("{}: {}", step, encoded.error()));

  stdfs::path base = path;
  // replace_extension adds the leading dot itself: "a.png" with ext "png" becomes
  // "a.png.tmp-strip", in the same folder, so the final rename stays within it.
  base.replace_extension(ext + ".tmp-strip");
  if (auto written = common::write_atomically_through(path, *encoded, base); !written) {
    const common::WriteFailure& f = written.error();
    // The failed step picks the prefix; only JPEG tells a failed create from a failed write.
    switch (f.step) {
      case common::WriteStep::Create:
        return common::err(fmt::format("{}: {}", jpeg ? "create tmp" : "re-encode failed", f.error.message));
      case common::WriteStep::Write: return common::err(fmt::format("{}: {}", step, f.error.message));
      case common::WriteStep::Rename: return common::err(fmt::format("rename: {}", f.error.message));
    }
  }
  // Read back from the file now at the path, not taken from the encoded buffer.
  return common::size_or_zero(path);
}

}  // namespace augment::metadata
