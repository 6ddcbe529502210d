#pragma once
// Files through system calls: an owned descriptor, whole and bounded reads,
// complete writes, atomic replacement and the size of a folder tree. Every
// module reads and writes its files through these.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sys_error.h"

namespace common {

// An open file descriptor, closed when dropped.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept;
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and answers close's error: a failed write may show only here.
  Status<IoError> close();

 private:
  int fd_ = -1;
};

// open(2) with O_CLOEXEC added.
Result<Fd, IoError> open_file(const std::filesystem::path& path, int flags, mode_t mode = 0);

// Reads to the end; more than `limit` bytes is an error and nothing is kept.
Result<std::string, IoError> read_all(int fd, size_t limit = std::numeric_limits<size_t>::max());

// Reads up to `limit` bytes: fewer only at the end of the file.
Result<std::string, IoError> read_up_to(int fd, size_t limit);

// The whole file.
Result<std::string, IoError> read_file(const std::filesystem::path& path);

// A whole file in its own anonymous mapping that asks for transparent huge
// pages: read into fresh 4 KiB pages, tens of megabytes cost a page fault
// for every page. Unmapped when dropped; moving it keeps the bytes in place.
class MappedBytes {
 public:
  MappedBytes() = default;
  MappedBytes(MappedBytes&& other) noexcept;
  MappedBytes& operator=(MappedBytes&& other) noexcept;
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  ~MappedBytes();

  std::string_view view() const { return {data_, size_}; }

 private:
  friend Result<MappedBytes, IoError> read_file_mapped(const std::filesystem::path& path);
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;
};

// The same bytes as read_file, and the same errors.
Result<MappedBytes, IoError> read_file_mapped(const std::filesystem::path& path);

// Writes every byte, retrying after interruptions and short writes.
Status<IoError> write_all(int fd, std::string_view bytes);

// The same on a socket, without SIGPIPE when the peer has gone.
Status<IoError> send_all(int fd, std::string_view bytes);

// Creates or truncates `path` (`mode` before the umask) and writes `bytes`.
Status<IoError> write_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0666);

// Replaces `target` with `bytes`: a temporary file with a unique name in the
// same folder, synced, renamed over the target, then the folder synced so
// the rename itself survives a crash. Nothing is left behind on failure.
// `mode` (before the umask) is the new file's.
Status<IoError> write_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0666);

// Where write_atomically_through failed: making the temporary file, writing
// or syncing it, or renaming it over the target.
enum class WriteStep { Create, Write, Rename };
struct WriteFailure {
  WriteStep step = WriteStep::Create;
  IoError error;
};

// write_atomically through a temporary file named "{temp_base}-{uuid}"
// (temp_base in the target's folder).
Status<WriteFailure> write_atomically_through(const std::filesystem::path& target, std::string_view bytes,
                                             const std::filesystem::path& temp_base, mode_t mode = 0666);

// Writes to the disk everything cached for the file system that holds
// `path` (syncfs): one call for many new files.
Status<IoError> sync_file_system(const std::filesystem::path& path);

// The size of the file at `path` (links followed); 0 when it cannot be read.
uint64_t size_or_zero(const std::filesystem::path& path);

// Bytes of the regular files at and below `path`, links not followed,
// saturating; 0 for anything that is neither a file nor a folder. Folders
// that cannot be listed count as empty.
uint64_t directory_size(const std::filesystem::path& path);

}  // namespace common
