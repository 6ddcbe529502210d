/*
 * Wraps Linux file calls so that descriptors and mappings have one owner and failures come back as
 * values. The readers and writers repeat their system call until the data ends, going on after
 * EINTR and partial transfers. Atomic replacement builds on the same pieces: it writes a temporary
 * file, syncs and closes it, and only then renames it over the target. The size functions answer 0
 * instead of an error.
 */
#include "common/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/uuid.h"

namespace common {
namespace fs = std::filesystem;

Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or it would leak; its close error is dropped.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Status<IoError> Fd::close() {
  // Linux frees the descriptor even when close fails, so it is never retried.
  if (::close(std::exchange(fd_, -1)) != 0) return err(IoError::last());
  return Unit{};
}

Result<Fd, IoError> open_file(const fs::path& path, int flags, mode_t mode) {
  // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return err(IoError::last());
  return Fd(fd);
}

Result<std::string, IoError> read_all(int fd, size_t limit) {
  std::string out;
  // A regular file's size is known: one allocation instead of doublings.
  struct stat st {};
  // The size is just a hint for the allocation; the loop below reads to the real end, also for
  // pipes and files that change.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.reserve(std::min(static_cast<size_t>(st.st_size), limit));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(IoError::last());
    }
    if (n == 0) return out;
    // out never exceeds the limit, so the subtraction cannot wrap. Exactly `limit` bytes are
    // accepted; one more is an error.
    if (static_cast<size_t>(n) > limit - out.size()) {
      return err(IoError::other(fmt::format("more than {} bytes", limit)));
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

Result<std::string, IoError> read_up_to(int fd, size_t limit) {
  // The full limit is allocated and zeroed up front, so the limit should be near the size
  // expected.
  std::string buf(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    ssize_t n = ::read(fd, buf.data() + got, limit - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(IoError::last());
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  buf.resize(got);
  return buf;
}

Result<std::string, IoError> read_file(const fs::path& path) {
  Fd fd = TRY(open_file(path, O_RDONLY | O_NOCTTY));
  return read_all(fd.get());
}

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// `length` (a multiple of kHugePage) of fresh memory on a huge-page
// boundary, so that every 2 MiB of it can be one page; nullptr on failure.
char* map_huge(size_t length) {
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(raw);
  // One extra huge page is mapped so that an aligned start must lie within it. If the start is 4
  // KiB past a boundary, head is 2 MiB less 4 KiB, and the 4 KiB left over are cut off at the end.
  const size_t head = (kHugePage - reinterpret_cast<uintptr_t>(start) % kHugePage) % kHugePage;
  if (head > 0) ::munmap(start, head);
  ::munmap(start + head + length, kHugePage - head);
  // Advice only: without huge pages the mapping works the same.
  ::madvise(start + head, length, MADV_HUGEPAGE);
  return start + head;
}

}  // namespace

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
  if (this != &other) {
    // The old mapping is released by its mapped length, not by the count of bytes read into it.
    if (data_) ::munmap(data_, mapped_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

MappedBytes::~MappedBytes() {
  if (data_) ::munmap(data_, mapped_);
}

Result<MappedBytes, IoError> read_file_mapped(const fs::path& path) {
  Fd fd = TRY(open_file(path, O_RDONLY | O_NOCTTY));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return err(IoError::last());
  // Room past the size the file has now, so that its end is seen without
  // growing the mapping; a file that grows meanwhile is followed.
  const size_t expected = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  MappedBytes out;
  // Rounds up to whole huge pages with at least one byte to spare: 5 MiB maps 6 MiB, exactly 4 MiB
  // also maps 6 MiB, and an empty file maps 2 MiB.
  out.mapped_ = (expected / kHugePage + 1) * kHugePage;
  out.data_ = map_huge(out.mapped_);
  if (!out.data_) return err(IoError::last());
  for (;;) {
    // A full mapping must grow before the read: a read of zero bytes returns 0 and would pass for
    // the end of the file.
    if (out.size_ == out.mapped_) {
      char* bigger = map_huge(out.mapped_ * 2);
      if (!bigger) return err(IoError::last());
      std::memcpy(bigger, out.data_, out.size_);
      ::munmap(out.data_, out.mapped_);
      out.data_ = bigger;
      out.mapped_ *= 2;
    }
    const ssize_t n = ::read(fd.get(), out.data_ + out.size_, out.mapped_ - out.size_);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(IoError::last());
    }
    if (n == 0) return out;
    out.size_ += static_cast<size_t>(n);
  }
}

namespace {

// Put is one write or send call that returns the count it took or -1 with errno set; the loop
// offers it the rest until nothing is left.
template <class Put>
Status<IoError> put_all(std::string_view bytes, Put put) {
  while (!bytes.empty()) {
    ssize_t n = put(bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(IoError::last());
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Unit{};
}

}  // namespace

Status<IoError> write_all(int fd, std::string_view bytes) {
  return put_all(bytes, [fd](std::string_view rest) { return ::write(fd, rest.data(), rest.size()); });
}

Status<IoError> send_all(int fd, std::string_view bytes) {
  return put_all(bytes, [fd](std::string_view rest) { return ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL); });
}

Status<IoError> write_file(const fs::path& path, std::string_view bytes, mode_t mode) {
  // The old content is gone once the open succeeds, so a later failure leaves the file empty or
  // partial. write_atomically keeps the old file until the new one is complete.
  Fd fd = TRY(open_file(path, O_WRONLY | O_CREAT | O_TRUNC, mode));
  TRY(write_all(fd.get(), bytes));
  return fd.close();
}

Status<IoError> write_atomically(const fs::path& target, std::string_view bytes, mode_t mode) {
  // For "dir/a.json" the base is "dir/.a.json.tmp", to which a dash and a UUID are added. Staying
  // in the same folder matters because a rename cannot cross file systems.
  const fs::path base = target.parent_path() / ("." + target.filename().string() + ".tmp");
  auto written = write_atomically_through(target, bytes, base, mode);
  if (!written) return err(std::move(written).error().error);
  return Unit{};
}

Status<WriteFailure> write_atomically_through(const fs::path& target, std::string_view bytes, const fs::path& temp_base,
                                              mode_t mode) {
  const fs::path tmp = temp_base.string() + "-" + uuid_v4();
  // The error arrives as an argument, taken before the unlink can change errno.
  auto failed = [&](WriteStep step, IoError error) -> Status<WriteFailure> {
    ::unlink(tmp.c_str());
    return err(WriteFailure{step, std::move(error)});
  };
  {
    auto fd = open_file(tmp, O_WRONLY | O_CREAT | O_EXCL, mode);
    // Nothing is unlinked here: with O_EXCL the open may have failed because the name exists, and
    // that file is not ours.
    if (!fd) return err(WriteFailure{WriteStep::Create, std::move(fd).error()});
    if (auto w = write_all(fd->get(), bytes); !w) return failed(WriteStep::Write, std::move(w).error());
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on incomplete content.
    if (::fsync(fd->get()) != 0) return failed(WriteStep::Write, IoError::last());
    if (auto c = fd->close(); !c) return failed(WriteStep::Write, std::move(c).error());
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) return failed(WriteStep::Rename, IoError::last());
  // The rename is done; a folder that cannot be synced does not undo it.
  if (auto dir = open_file(target.parent_path(), O_RDONLY | O_DIRECTORY)) ::fsync(dir->get());
  return Unit{};
}

Status<IoError> sync_file_system(const fs::path& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  Fd fd = TRY(open_file(path, O_RDONLY | O_NOCTTY | O_NONBLOCK));
  if (::syncfs(fd.get()) != 0) return err(IoError::last());
  return Unit{};
}

uint64_t size_or_zero(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

uint64_t directory_size(const fs::path& path) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t total = 0;
  auto add = [&](const struct stat& st) {
    const auto len = static_cast<uint64_t>(st.st_size);
    // Compares against the room left, since total + len could wrap before any test of the sum.
    total = kMax - total < len ? kMax : total + len;
  };
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  if (S_ISREG(st.st_mode)) return static_cast<uint64_t>(st.st_size);
  if (!S_ISDIR(st.st_mode)) return 0;
  // A list of folders still to read rather than recursion: a hostile tree
  // may be nested deeper than the stack allows.
  std::vector<fs::path> pending{path};
  std::error_code ec;
  while (!pending.empty()) {
    // Moved out before the pop, because folders pushed during the listing may reallocate the
    // vector.
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    // An error ends this folder's listing but keeps what was already added, and the remaining
    // folders are still read.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      // Counts the length of the file, not its disk blocks; a file with two hard links in the tree
      // counts twice.
      if (S_ISREG(st.st_mode)) {
        add(st);
      } else if (S_ISDIR(st.st_mode)) {
        pending.push_back(it->path());
      }
    }
    ec.clear();
  }
  return total;
}

}  // namespace common
