#include "modules/stash/preview/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/utf8.h"
#include "modules/stash/preview/excerpt.h"

namespace stash::preview {
namespace {

// Enough bytes for kExcerptChars characters of four bytes each.
constexpr size_t kJudgedBytes = 4 * kExcerptChars;
// A character that starts in the judged bytes may end up to 3 bytes later.
constexpr size_t kWindowBytes = kJudgedBytes + 3;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `limit` bytes; none on a read error.
std::optional<std::string> read_head(int fd, size_t limit) {
  std::string buf(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    ssize_t n = ::read(fd, buf.data() + got, limit - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  buf.resize(got);
  return buf;
}

}  // namespace

std::optional<std::string> text_file_excerpt(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  // One byte past the window tells whether the file goes on.
  auto head = read_head(fd.get(), kWindowBytes + 1);
  if (!head || head->empty()) return std::nullopt;
  bool whole = head->size() <= kWindowBytes;
  if (!whole) head->resize(kWindowBytes);

  size_t valid = common::valid_utf8_prefix(*head);
  // The whole file must be valid; of a longer file every character that
  // starts in the judged bytes.
  if (whole ? valid != head->size() : valid < kJudgedBytes) return std::nullopt;
  return std::string(first_chars(std::string_view(*head).substr(0, valid), kExcerptChars));
}

}  // namespace stash::preview
