#include "modules/augment/staging/copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include <system_error>

#include "common/file.h"

namespace augment::staging {
namespace fs = std::filesystem;
using common::IoError;
using common::Result;
using common::Status;
using common::Unit;

namespace {

// Copies from the current offsets to the end, in user space.
bool copy_read_write(int in, int out) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!common::write_all(out, std::string_view(buf, static_cast<size_t>(n)))) return false;
  }
}

bool cfr_unsupported(int e) { return e == EXDEV || e == ENOSYS || e == EOPNOTSUPP || e == EINVAL; }

// Reflink, else copy_file_range until it reports the end, else read/write.
// The final read/write pass also catches files whose size the kernel does
// not know in advance (copy_file_range then copies nothing).
bool copy_contents(int in, int out) {
  if (::ioctl(out, FICLONE, in) == 0) return true;
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n > 0) continue;
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (cfr_unsupported(errno)) break;
    return false;
  }
  return copy_read_write(in, out);
}

// Copies the file `name` below `from_dir` (links followed) to the new file
// `to_name` below `to_dir`.
Status<IoError> copy_file_at(int from_dir, const char* name, int to_dir, const char* to_name) {
  // Non-blocking so a FIFO cannot stall the open; it is refused below.
  common::Fd in = TRY(open_at(from_dir, name, O_RDONLY | O_NOCTTY | O_NONBLOCK));
  struct stat st{};
  if (::fstat(in.get(), &st) != 0) return common::err(IoError::last());
  if (!S_ISREG(st.st_mode)) {
    return common::err(
        IoError::other("the source path is neither a regular file nor a symlink to a regular file"));
  }
  const mode_t mode = st.st_mode & 0777;
  common::Fd out = TRY(open_at(to_dir, to_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode));
  if (!copy_contents(in.get(), out.get()) || ::fchmod(out.get(), mode) != 0) {
    IoError e = IoError::last();
    ::unlinkat(to_dir, to_name, 0);  // we created it, so a partial copy is ours to drop
    return common::err(std::move(e));
  }
  return Unit{};
}

}  // namespace

Result<std::vector<std::string>, IoError> list_names(int dir_fd) {
  const int listing_fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return common::err(IoError::last());
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    IoError e = IoError::last();
    ::close(listing_fd);
    return common::err(std::move(e));
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    const std::string_view n(entry->d_name);
    if (n != "." && n != "..") names.emplace_back(n);
  }
  const int read_errno = errno;
  ::closedir(listing);
  if (read_errno != 0) return common::err(IoError::from_errno(read_errno));
  return names;
}

namespace {

// Copies what `from` holds into the folder `to`, one level per call; each
// level keeps its two descriptors and its own names only.
Status<IoError> copy_tree_at(int from, int to) {
  const std::vector<std::string> names = TRY(list_names(from));
  for (const std::string& name : names) {
    struct stat st{};
    if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return common::err(IoError::last());
    if (S_ISDIR(st.st_mode)) {
      // A fresh folder of our own, never one that is already there.
      if (::mkdirat(to, name.c_str(), 0777) != 0) return common::err(IoError::last());
      common::Fd sub_from = TRY(open_at(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      common::Fd sub_to = TRY(open_at(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      TRY(copy_tree_at(sub_from.get(), sub_to.get()));
    } else {
      TRY(copy_file_at(from, name.c_str(), to, name.c_str()));
    }
  }
  return Unit{};
}

}  // namespace

Result<common::Fd, IoError> open_at(int dir_fd, const char* name, int flags, mode_t mode) {
  static std::atomic<bool> raised{false};
  for (;;) {
    const int fd = ::openat(dir_fd, name, flags | O_CLOEXEC, mode);
    if (fd >= 0) return common::Fd(fd);
    if (errno == EINTR) continue;
    if (errno != EMFILE || raised.exchange(true)) return common::err(IoError::last());
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) {
      errno = EMFILE;
      return common::err(IoError::last());
    }
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      errno = EMFILE;
      return common::err(IoError::last());
    }
  }
}

Status<IoError> copy_new_file(const fs::path& from, const fs::path& to) {
  return copy_file_at(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

Status<IoError> copy_dir_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return common::err(IoError::from(ec));
  common::Fd from_fd = TRY(open_at(AT_FDCWD, from.c_str(), O_RDONLY | O_DIRECTORY));
  common::Fd to_fd = TRY(open_at(AT_FDCWD, to.c_str(), O_RDONLY | O_DIRECTORY));
  return copy_tree_at(from_fd.get(), to_fd.get());
}

}  // namespace augment::staging
