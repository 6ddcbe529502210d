#include "commands/metadata.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "commands/dock_notify.h"
#include "commands/stash.h"
#include "common/file.h"
#include "common/sys_error.h"
#include "common/uuid.h"
#include "framework/app.h"
#include "media/bmp.h"
#include "media/picture.h"
#include "modules/augment/convert/classify.h"
#include "modules/augment/convert/image/convert.h"
#include "state/app_state.h"

namespace commands {

namespace {

namespace stdfs = std::filesystem;
using StatePtr = std::shared_ptr<state::AppState>;

// The JPEG encoder's output goes to the file in pieces of this size.
constexpr size_t kJpegWriteBuffer = 8192;

// A temporary file created for us alone, removed unless it was renamed.
class TempFile {
 public:
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // Creates "{base}-XXXXXX" with O_EXCL, permission bits 0666 before the umask.
  common::Status<common::IoError> create(const std::string& base) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      std::string candidate = base + "-" + common::uuid_v4().substr(0, 6);
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_ = fd;
        path_ = std::move(candidate);
        return common::Unit{};
      }
      if (errno != EEXIST) return common::err(common::IoError::last());
    }
    return common::err(common::IoError::from_errno(EEXIST));
  }
  // Writes all of `bytes` in pieces of at most `piece` bytes.
  common::Status<common::IoError> write(std::string_view bytes, size_t piece) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), std::min(piece, bytes.size()));
      if (n < 0) {
        if (errno == EINTR) continue;
        return common::err(common::IoError::last());
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return common::Unit{};
  }
  common::Status<common::IoError> close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return common::err(common::IoError::last());
    return common::Unit{};
  }
  // Moves the file over `target`; afterwards nothing is left to remove.
  common::Status<common::IoError> rename_over(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return common::err(common::IoError::last());
    path_.clear();
    return common::Unit{};
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// The decoded picture as BMP: 24-bit, or 32-bit with alpha.
common::Result<std::string, std::string> encode_bmp(const vips::VImage& picture) {
  try {
    vips::VImage img = media::to_srgb8(picture);
    size_t len = 0;
    void* mem = img.write_to_memory(&len);
    media::RawPixels raw;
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
  using augment::ImageFormat;
  auto encoded = [&](ImageFormat f, uint8_t quality) -> common::Result<std::string, std::string> {
    auto out = augment::image::encode_to_buffer(picture, f, quality);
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

common::Status<std::string> strip_metadata_from_stash_item(framework::App& app, const StatePtr& state,
                                                           const std::string& id) {
  std::optional<stash::StashItem> item;
  for (const stash::StashItem& it : *state->stash->items()) {
    if (it.id == id) {
      item = it;
      break;
    }
  }
  if (!item) return common::err(std::string("no such stash item"));
  if (!item->staged_path) return common::err(std::string("stash item has no staged file"));
  if (!state->stash->try_mark_converting(id)) {
    return common::err(fmt::format("\"{}\" is already being worked on", item->name));
  }
  auto size = strip_image_metadata(*item->staged_path);
  state->stash->unmark_converting(id);
  if (!size) return common::err(std::move(size).error());
  stash::StashItem updated = *item;
  updated.size_bytes = *size;
  if (!state->stash->update_item(id, std::move(updated))) return common::err(std::string("no such stash item"));
  app.emit("stash-changed", stash_list_json(state->stash->items()));
  emit_dock_notify(app, DockNotify::info(fmt::format("Cleaned \"{}\"", item->name), "Removed embedded metadata."));
  return common::Unit{};
}

}  // namespace

common::Result<uint64_t, std::string> strip_image_metadata(const std::string& path_text) {
  const stdfs::path path(path_text);
  const std::string ext = path.has_extension() ? augment::convert::name_extension(path.extension().string()) : "";
  const auto format = media::format_for_extension(ext);
  if (!format) return common::err(fmt::format("metadata strip not supported for .{}", ext));

  auto fd = common::open_file(path, O_RDONLY | O_NOCTTY);
  if (!fd) return common::err(fmt::format("decode failed: {}", fd.error().message));
  if (auto head = media::check_picture_file(fd->get(), *format); !head) {
    return common::err(fmt::format("decode failed: {}", head.error()));
  }
  auto bytes = common::read_all(fd->get());
  if (!bytes) return common::err(fmt::format("decode failed: {}", bytes.error().message));
  vips::VImage picture;
  {
    auto lazy = media::open_picture(*format, *bytes, media::Damage::Refuse);
    if (!lazy) return common::err(fmt::format("decode failed: {}", lazy.error()));
    try {
      picture = lazy->copy_memory();
    } catch (const vips::VError& e) {
      return common::err(fmt::format("decode failed: {}", media::vips_error_text(e, "the decoder failed")));
    }
  }
  bytes->clear();
  bytes->shrink_to_fit();

  const bool jpeg = *format == media::PictureFormat::Jpeg;
  stdfs::path base = path;
  base.replace_extension(ext + ".tmp-strip");
  TempFile tmp;
  if (auto made = tmp.create(base.string()); !made) {
    return common::err(fmt::format("{}: {}", jpeg ? "create tmp" : "re-encode failed", made.error().message));
  }
  auto encoded = encode_same_format(picture, *format);
  const char* step = jpeg ? "jpeg encode" : "re-encode failed";
  if (!encoded) return common::err(fmt::format("{}: {}", step, encoded.error()));
  if (auto w = tmp.write(*encoded, jpeg ? kJpegWriteBuffer : encoded->size()); !w) {
    return common::err(fmt::format("{}: {}", step, w.error().message));
  }
  if (auto c = tmp.close(); !c) return common::err(fmt::format("{}: {}", step, c.error().message));
  if (auto r = tmp.rename_over(path_text); !r) return common::err(fmt::format("rename: {}", r.error().message));
  return common::size_or_zero(path);
}

std::vector<dispatch::Row> metadata_rows() {
  using dispatch::Runs;
  return {
      dispatch::row(
          "strip_metadata_from_stash_item", Runs::Async,
          [](framework::App* a, StatePtr s, std::string id) { return strip_metadata_from_stash_item(*a, s, id); },
          dispatch::app(), dispatch::state<state::AppState>(), dispatch::key<std::string>("id")),
  };
}

}  // namespace commands
