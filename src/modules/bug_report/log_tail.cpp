/*
 * Returns the end of a file as text, seeking back from the size that fstat reports.
 */
#include "modules/bug_report/log_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file.h"
#include "common/utf8.h"

namespace bug_report {

common::Result<std::string, common::IoError> read_file_tail(const std::filesystem::path& path, uint64_t max_bytes) {
  const common::Fd fd = TRY(common::open_file(path, O_RDONLY));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return common::err(common::IoError::last());
  const uint64_t length = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  // With 20000 bytes and a limit of 16384, reading starts at offset 3616.
  if (length > max_bytes && ::lseek(fd.get(), static_cast<off_t>(length - max_bytes), SEEK_SET) < 0) {
    return common::err(common::IoError::last());
  }
  std::string text = common::decode_utf8_lossy(TRY(common::read_all(fd.get())));
  // A character split by the seek lies before the first line feed and goes with it. Text without a
  // line feed is kept whole.
  if (const size_t lf = text.find('\n'); lf != std::string::npos) text.erase(0, lf + 1);
  return text;
}

}  // namespace bug_report
