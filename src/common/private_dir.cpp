/*
 * Creates folders with mode 0700 and, when the name is already taken, looks at it with lstat
 * before changing its mode. Both entry points use EEXIST from mkdir to recognise an existing name,
 * then share tighten. They part ways on a link or another user's folder: one accepts it unchanged,
 * the other returns an error.
 */
#include "common/private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace common {
namespace {

Status<IoError> tighten(const std::filesystem::path& dir, const struct stat& st) {
  // The mask takes in the setuid, setgid and sticky bits, so 01700 is reset to 0700 as well.
  if ((st.st_mode & 07777) != 0700 && chmod(dir.c_str(), 0700) != 0) return err(IoError::last());
  return Unit{};
}

}  // namespace

Status<IoError> ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  // A failure here is not reported by itself; the mkdir below then fails and its errno is
  // returned.
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (mkdir(dir.c_str(), 0700) == 0) return Unit{};
  if (errno != EEXIST) return err(IoError::last());
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) return err(IoError::last());
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) return Unit{};
  return tighten(dir, st);
}

Result<std::filesystem::path, IoError> ensure_private_temp_dir(const std::filesystem::path& temp,
                                                               const char* prefix) {
  std::error_code ec;
  std::filesystem::create_directories(temp, ec);
  auto dir = temp / fmt::format("{}-{}", prefix, getuid());
  if (mkdir(dir.c_str(), 0700) == 0) return dir;
  if (errno != EEXIST) return err(IoError::last());
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) return err(IoError::last());
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    return err(IoError::other(fmt::format(
        "refusing {}: it is not a folder owned by this user", dir.string())));
  }
  TRY(tighten(dir, st));
  return dir;
}

}  // namespace common
