/*
 * Reads staged files for a preview, as capped text or as a PNG data URL. Both commands first pass
 * the path through contained_in_staging and then work on the canonical path it returns. Text takes
 * one of two routes depending on the file's size; a bitmap has its alpha converted before it is
 * encoded. Exceptions derived from std::exception become error texts at the command boundary, in
 * joined.
 */
#include "commands/preview_read.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/base64.h"
#include "common/file.h"
#include "common/sys_error.h"
#include "common/utf8.h"
#include "media/png.h"
#include "modules/augment/staging/staging.h"
#include "modules/shell_preview/generate.h"

namespace commands {

namespace {

namespace stdfs = std::filesystem;

// One read of at most `cap` bytes, as lossy UTF-8.
common::Result<std::string, std::string> read_capped(const stdfs::path& path, uint64_t cap) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return common::err(fmt::format("open: {}", common::IoError::last().message));
  std::string buf(static_cast<size_t>(cap), '\0');
  ssize_t n;
  // A read interrupted by a signal before it delivers data is repeated. A short read is accepted
  // as it is, so the result may hold fewer bytes than the cap.
  do {
    n = ::read(fd, buf.data(), buf.size());
  } while (n < 0 && errno == EINTR);
  // errno is captured before close, which may overwrite it.
  const common::IoError failure = n < 0 ? common::IoError::last() : common::IoError{};
  ::close(fd);
  if (n < 0) return common::err(fmt::format("read: {}", failure.message));
  buf.resize(static_cast<size_t>(n));
  // The cap can fall inside a multi-byte character, so the cut text is decoded lossily instead of
  // being refused.
  return common::decode_utf8_lossy(buf);
}

common::Result<std::string, std::string> read_text(const stdfs::path& path, uint64_t cap) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return common::err(fmt::format("stat: {}", common::IoError::last().message));
  // The size picks the route: a file of exactly cap bytes is read whole and must be valid UTF-8,
  // while one byte more sends it to the capped read, which tolerates invalid bytes.
  if (static_cast<uint64_t>(st.st_size) > cap) return read_capped(path, cap);
  auto whole = common::read_file(path);
  if (!whole) return common::err(fmt::format("read: {}", whole.error().message));
  if (!common::is_valid_utf8(*whole)) return common::err(std::string("read: stream did not contain valid UTF-8"));
  return std::move(*whole);
}

common::Result<std::string, std::string> native_preview_data_uri(std::string_view path, uint32_t target_px) {
  // Bounds the bitmap whatever the window asks for: 0 becomes 64 and 5000 becomes 1024.
  const uint32_t px = std::clamp<uint32_t>(target_px, 64, 1024);
  const stdfs::path canonical = TRY(contained_in_staging(path));
  auto preview = shell_preview::generate(canonical.string(), px);
  if (!preview) return common::err(std::string("no preview available"));
  return preview_png_data_url(*preview);
}

}  // namespace

common::Result<stdfs::path, std::string> contained_in_staging(std::string_view path) {
  std::error_code ec;
  // canonical fails for a path that does not exist, and it resolves links and "..", so a link
  // inside the root that points elsewhere is judged by its target.
  const stdfs::path canonical = stdfs::canonical(stdfs::path(path), ec);
  if (ec) return common::err(fmt::format("path canonicalize: {}", common::IoError::from(ec).message));
  const stdfs::path root = augment::staging::get_staging_root();
  stdfs::path canonical_root = stdfs::canonical(root, ec);
  // A root that cannot be resolved is compared as it stands.
  if (ec) canonical_root = root;
  auto p = canonical.begin();
  // Walks both paths together until the root's components run out. With the root "/a/stage",
  // "/a/stage2/f" fails at "stage2", which a plain text prefix would have let through.
  for (auto r = canonical_root.begin(); r != canonical_root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == canonical_root.end()) break;  // a trailing separator
    if (p == canonical.end() || *p != *r) return common::err(std::string("path outside staging root"));
  }
  return canonical;
}

common::Result<std::string, std::string> read_stash_text(std::string_view path, uint64_t max_bytes) {
  // The window's own limit can lower the cap but not raise it above kMaxStashTextBytes.
  const uint64_t cap = std::min(max_bytes, kMaxStashTextBytes);
  const stdfs::path canonical = TRY(contained_in_staging(path));
  return read_text(canonical, cap);
}

common::Result<std::string, std::string> preview_png_data_url(const shell_preview::NativePreview& preview) {
  const uint64_t w = preview.width, h = preview.height;
  // The division keeps w * h * 4 from overflowing, and zero sizes are refused first, so h is not
  // zero when it divides. A buffer longer than needed is accepted and its tail ignored.
  if (w == 0 || h == 0 || w > std::numeric_limits<uint64_t>::max() / 4 / h || w * h * 4 > preview.rgba.size()) {
    return common::err(std::string("invalid rgba buffer"));
  }
  std::vector<uint8_t> straight(preview.rgba.begin(), preview.rgba.begin() + static_cast<ptrdiff_t>(w * h * 4));
  for (size_t i = 0; i < straight.size(); i += 4) {
    const unsigned a = straight[i + 3];
    for (size_t c = 0; c < 3; ++c) {
      // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
      // colour above its alpha, such as 200 at alpha 100, would give 510 and is held at 255.
      straight[i + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (straight[i + c] * 255u + a / 2) / a));
    }
  }
  const std::string_view pixels(reinterpret_cast<const char*>(straight.data()), straight.size());
  auto png = media::encode_png_rgba(pixels, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  if (!png) return common::err(fmt::format("png encode: {}", png.error()));
  return "data:image/png;base64," + common::base64_encode(*png);
}

namespace {

// A failure that escapes the work answers "{what} join: {}".
template <class Work>
common::Result<std::string, std::string> joined(const char* what, Work work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return common::err(fmt::format("{} join: {}", what, e.what()));
  }
}

}  // namespace

std::vector<dispatch::Row> preview_read_rows() {
  using dispatch::Runs;
  return {
      dispatch::row(
          "read_stash_text", Runs::Async,
          [](std::string path, uint64_t max_bytes) {
            return joined("text read worker", [&] { return read_stash_text(path, max_bytes); });
          },
          dispatch::key<std::string>("path"), dispatch::key<uint64_t>("maxBytes")),
      dispatch::row(
          "get_native_preview_data_uri", Runs::Async,
          [](std::string path, uint32_t target_px) {
            return joined("preview worker", [&] { return native_preview_data_uri(path, target_px); });
          },
          dispatch::key<std::string>("path"), dispatch::key<uint32_t>("targetPx")),
  };
}

}  // namespace commands
