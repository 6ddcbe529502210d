#include "modules/augment/staging/copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/file.h"

namespace augment::staging {
namespace fs = std::filesystem;
using common::IoError;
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

}  // namespace

Status<IoError> copy_new_file(const fs::path& from, const fs::path& to) {
  // Non-blocking so a FIFO cannot stall the open; it is refused below.
  common::Fd in = TRY(common::open_file(from, O_RDONLY | O_NOCTTY | O_NONBLOCK));
  struct stat st{};
  if (::fstat(in.get(), &st) != 0) return common::err(IoError::last());
  if (!S_ISREG(st.st_mode)) {
    return common::err(
        IoError::other("the source path is neither a regular file nor a symlink to a regular file"));
  }
  const mode_t mode = st.st_mode & 0777;
  common::Fd out = TRY(common::open_file(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode));
  if (!copy_contents(in.get(), out.get()) || ::fchmod(out.get(), mode) != 0) {
    IoError e = IoError::last();
    ::unlink(to.c_str());  // we created it, so a partial copy is ours to drop
    return common::err(std::move(e));
  }
  return Unit{};
}

Status<IoError> copy_dir_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return common::err(IoError::from(ec));
  fs::directory_iterator it(from, ec);
  if (ec) return common::err(IoError::from(ec));
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return common::err(IoError::from(ec));
    const fs::directory_entry& entry = *it;
    auto type = entry.symlink_status(ec).type();
    if (ec) return common::err(IoError::from(ec));
    const fs::path target = to / entry.path().filename();
    if (type == fs::file_type::directory) {
      // A fresh folder of our own, never one that is already there.
      if (::mkdir(target.c_str(), 0777) != 0) return common::err(IoError::last());
      TRY(copy_dir_tree(entry.path(), target));
    } else {
      TRY(copy_new_file(entry.path(), target));
    }
  }
  if (ec) return common::err(IoError::from(ec));
  return Unit{};
}

}  // namespace augment::staging
