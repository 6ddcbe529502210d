#include "modules/augment/fs_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>
#include <vector>

#include "common/utf8.h"
#include "common/uuid.h"
#include "modules/augment/staging/staging.h"

namespace augment::fs {

std::string lossy(const stdfs::path& path) { return common::decode_utf8_lossy(path.native()); }

static bool has_final_component(const stdfs::path& path) {
  const stdfs::path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

std::string file_stem_or(const stdfs::path& path, std::string_view fallback) {
  if (!has_final_component(path)) return std::string(fallback);
  return lossy(path.filename().stem());
}

std::string file_name_or(const stdfs::path& path, std::string_view fallback) {
  if (!has_final_component(path)) return std::string(fallback);
  return lossy(path.filename());
}

common::Result<stdfs::path, AugmentError> make_output_dir(const stdfs::path& root) {
  stdfs::path dir = root / common::uuid_v4();
  std::error_code ec;
  stdfs::create_directories(root, ec);
  staging::note_item_folder(dir);
  if (::mkdir(dir.c_str(), 0700) != 0) return common::err(AugmentError::last_io());
  return dir;
}

common::Status<AugmentError> write_fd(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return common::err(AugmentError::last_io());
    }
    done += static_cast<size_t>(n);
  }
  return common::Unit{};
}

common::Status<AugmentError> write_file(const stdfs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return common::err(AugmentError::last_io());
  if (auto s = write_fd(fd, bytes); !s) {
    ::close(fd);
    return s;
  }
  if (::close(fd) != 0) return common::err(AugmentError::last_io());
  return common::Unit{};
}

common::Result<std::string, common::IoError> read_file(const stdfs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (f == nullptr) return common::err(common::IoError::last());
  std::string bytes;
  char buf[65536];
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    bytes.append(buf, n);
    if (n < sizeof buf) break;
  }
  const bool failed = std::ferror(f) != 0;
  const int code = errno;
  std::fclose(f);
  if (failed) return common::err(common::IoError::from_errno(code));
  return bytes;
}

stash::StashItem replacement_item(const stash::StashItem& from, stash::StashItemKind kind, std::string name,
                                  const stdfs::path& staged, uint64_t size_bytes) {
  stash::StashItem out;
  out.id = from.id;
  out.kind = kind;
  out.name = std::move(name);
  out.size_bytes = size_bytes;
  out.staged_path = lossy(staged);
  out.selected = from.selected;
  out.staged_at = from.staged_at;
  return out;
}

uint64_t size_or_zero(const stdfs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

uint64_t dir_size_bytes(const stdfs::path& dir) {
  std::error_code ec;
  if (!stdfs::is_directory(stdfs::symlink_status(dir, ec))) return 0;
  uint64_t total = 0;
  std::vector<stdfs::path> stack{dir};
  while (!stack.empty()) {
    stdfs::path current = std::move(stack.back());
    stack.pop_back();
    stdfs::directory_iterator it(current, ec), end;
    if (ec) continue;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode)) {
        const uint64_t len = static_cast<uint64_t>(st.st_size);
        total = (std::numeric_limits<uint64_t>::max() - total < len)
                    ? std::numeric_limits<uint64_t>::max()
                    : total + len;
      } else if (S_ISDIR(st.st_mode)) {
        stack.push_back(it->path());
      }
    }
  }
  return total;
}

std::string first_chars(std::string_view text, size_t max_chars) {
  size_t count = 0;
  size_t i = 0;
  while (i < text.size() && count < max_chars) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    i += len;
    ++count;
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

void remove_all_quietly(const stdfs::path& path) {
  std::error_code ec;
  stdfs::remove_all(path, ec);
}

}  // namespace augment::fs
