#include "modules/bug_report/log_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/utf8.h"

namespace bug_report {

common::Result<std::string, common::IoError> read_file_tail(const std::filesystem::path& path, uint64_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return common::err(common::IoError::last());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st {};
  if (::fstat(fd, &st) != 0) return common::err(common::IoError::last());
  const uint64_t length = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  if (length > max_bytes && ::lseek(fd, static_cast<off_t>(length - max_bytes), SEEK_SET) < 0) {
    return common::err(common::IoError::last());
  }

  std::string bytes;
  bytes.reserve(length > max_bytes ? max_bytes : length);
  char buf[8192];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return common::err(common::IoError::last());
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }

  std::string text = common::decode_utf8_lossy(bytes);
  if (const size_t lf = text.find('\n'); lf != std::string::npos) text.erase(0, lf + 1);
  return text;
}

}  // namespace bug_report
